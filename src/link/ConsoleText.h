#pragma once

#include <QString>

// Text from a reply or a list file that goes into a console command: the server must read in
// it exactly what was meant, one command and, for a kick, the one player named.
namespace ConsoleText {

// No double quote (it would end a quoted argument), no semicolon, CR or LF (each would start a
// further command). Anything else is left as it is.
QString clean(const QString &text);

// True when the server would read `kick "NAME"` as something other than that player's name:
// NAME (cleaned, blanks around it ignored) empty or made of digits only is a client slot (empty
// is slot 0), and "all" or "allbots" in any case kicks every player or every bot once no one
// bears the name any more.
bool kickNameMisread(const QString &name);

// `kick "NAME"`, or "" when the server would misread NAME or NAME holds a character the
// cleaning drops: the cleaned name is not the player's, and may be another's.
QString kickByName(const QString &name);

} // namespace ConsoleText
