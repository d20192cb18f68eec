// Placeholder until bans land.
#include "enforce/BanAction.h"

void BanAction::Ban(int, const QString &, bool) {}
