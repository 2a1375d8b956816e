#include "viewer/navigation.h"

namespace tessel {

void ViewCommand(App&) {}
void ShowSelectedFile(App&) {}
void ShowPreviousFile(App&) {}
void ShowNextFile(App&) {}

}  // namespace tessel
