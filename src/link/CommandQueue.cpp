// Placeholder until the queue lands.
#include "link/CommandQueue.h"

CommandQueue::CommandQueue(Engine &engine) : m_engine(engine) {}
bool CommandQueue::AddSrvCmd(const QString &, bool, bool, bool, int) { return false; }
void CommandQueue::SendCommands() {}
