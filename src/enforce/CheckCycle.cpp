// Placeholder until the check cycle lands.
#include "enforce/CheckCycle.h"

void CheckCycle::timKickcheck_Timer() {}
void CheckCycle::timProgress_Timer() {}
void CheckCycle::TkCheck() {}
void CheckCycle::enableControls(int) {}
