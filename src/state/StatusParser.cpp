// Placeholder until the parser lands.
#include "state/StatusParser.h"

int StatusParser::GetScores(const QString &) { return -1; }
int StatusParser::GoodStatus(const QString &, const QString &) { return -1; }
bool StatusParser::ParseScores(const QString &, const QString &) { return false; }
QString StatusParser::GetRow(const QString &, int) { return {}; }
void StatusParser::GetMapName(const QString &, const QString &) {}
int StatusParser::FindSpace(const QString &) { return -1; }
bool StatusParser::HasDuplicateNames() const { return false; }
int StatusParser::FindPlayer(int) const { return -1; }
