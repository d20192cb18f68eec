#pragma once

#include "core/KeyGroups.h"
#include "core/SlotCache.h"
#include "enforce/PlayerRules.h"

#include <QString>

// Two players with one name: the later one is warned, then kicked.
class ImpersonatorRule
{
public:
    // One verdict per pair that shares a name, in the order a walk over every pair meets them,
    // each paired with the other player: it lapses once either was kicked earlier in the check.
    Findings impersonators(const RuleInput &in);

private:
    struct UpperName
    {
        QString text;
        size_t hash = 0;
    };
    SlotCache<UpperName> m_upperNames; // each name in upper case, kept while it is unchanged
    KeyGroups m_byName;
};
