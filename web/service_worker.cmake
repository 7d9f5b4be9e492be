# Writes the page's service worker, OUT, from TEMPLATE (web/sw.js): the
# cache named after a hash of the contents of the files it keeps, FILES (a
# list of names in DIR; "./" is index.html), so that any change to any of
# them makes a new worker with a new cache.
#
#     cmake -DTEMPLATE=web/sw.js -DDIR=BUILD/web -DFILES="./;digitloom.js;..." -DOUT=BUILD/web/sw.js -P web/service_worker.cmake
set(hashes "")
set(names "")
foreach(file IN LISTS FILES)
  if(file STREQUAL "./")
    file(SHA256 ${DIR}/index.html hash)
  else()
    file(SHA256 ${DIR}/${file} hash)
  endif()
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND names "'${file}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 build)
set(CACHE_NAME "digitloom-${build}")
list(JOIN names ", " KEPT_FILES)
configure_file(${TEMPLATE} ${OUT} @ONLY)
