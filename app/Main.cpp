// The window program's entry: the widget library creates the one CApp and
// runs its start-up, the event loop and its exit.
#include "App.h"

wxIMPLEMENT_APP(CApp);
