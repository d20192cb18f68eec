#pragma once

class Engine;

// Two players with one name: the later one is warned, then kicked.
class ImpersonatorRule
{
public:
    explicit ImpersonatorRule(Engine &engine) : m_engine(engine) {}
    void kickImpersonators();

private:
    Engine &m_engine;
};
