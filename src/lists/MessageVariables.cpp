// Placeholder until the variables land.
#include "lists/MessageVariables.h"

QString MessageVariables::expandVariables(const QString &text, int) const { return text; }
QString MessageVariables::replaceText(const QString &text, const QString &, const QString &) { return text; }
