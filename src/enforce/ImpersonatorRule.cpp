// Placeholder until the impersonator rule lands.
#include "enforce/ImpersonatorRule.h"

void ImpersonatorRule::kickImpersonators() {}
