/*
 * Turns the exception in flight into a Fault, keeping one that already is a Fault unchanged.
 */
#include "core/Fault.h"

#include <new>

// m_what is built from the member, since the parameter is already moved from.
Fault::Fault(int number, QString description, QString source, int lastOsError)
    : number(number), description(std::move(description)), source(std::move(source)),
      lastOsError(lastOsError), m_what(this->description.toStdString())
{
}

Fault Fault::current(const QString &source)
{
    try {
        // Outside a handler this rethrow calls std::terminate.
        throw;
    } catch (const Fault &fault) {
        return fault;
    } catch (const std::bad_alloc &) {
        return Fault(OutOfMemory, QStringLiteral("Out of memory"), source);
    } catch (const std::exception &e) {
        return Fault(InternalError, QString::fromLocal8Bit(e.what()), source);
    } catch (...) {
        return Fault(InternalError, QStringLiteral("Unknown fault"), source);
    }
}
