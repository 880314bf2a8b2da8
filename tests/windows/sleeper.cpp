// Waits a minute; the tests look for it and stop it by its executable name.
#include <windows.h>

int main()
{
    Sleep(60000);
    return 7;
}
