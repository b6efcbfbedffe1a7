// quorvane-helper.exe: runs only as the Windows service QuorvaneHelperService.
#include "service/windows/service_host_win.h"

int main() { return quorvane::run_service_process(); }
