// preview_host.exe: stands in for the display settings' preview under Wine,
// for the screen saver's tests (wine_test.cpp). Opens a 152 x 112 window
// titled "digitloom preview host", as large as the little monitor the
// settings draw, writes its handle in decimal on standard output, and
// destroys it after the milliseconds given, then ends with status 0.
//
//     preview_host.exe MILLISECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    WNDCLASSW c{};
    c.lpfnWndProc = hostProcedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    c.lpszClassName = L"digitloom preview host";
    RegisterClassW(&c);
    // Its inside 152 x 112, and no children drawn over by its own painting.
    RECT r{0, 0, 152, 112};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window =
        CreateWindowW(c.lpszClassName, L"digitloom preview host",
                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 100, 100,
                      r.right - r.left, r.bottom - r.top, nullptr, nullptr, c.hInstance, nullptr);
    if (window == nullptr)
        return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    std::fflush(stdout);
    SetTimer(window, 1, UINT(std::atoi(argv[1])), nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
