// Placeholder until the kick action lands.
#include "enforce/KickAction.h"

void KickAction::kickPlayer(int, const QString &, bool) {}
bool KickAction::isImmune(int) const { return false; }
QString KickAction::cleanName(const QString &name) { return name; }
