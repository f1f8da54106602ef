// libpq, bound by name at run time: the factory database's client library
// is loaded only when a line uses the database ([Database] in its settings),
// so that a line on the file counter never loads libpq, nor OpenSSL and
// Kerberos behind it, and starts without them installed.
//
// One function-pointer variable per entry point the layer calls, each named
// as libpq exports it and declared with libpq's own prototype (libpq-fe.h),
// in this namespace: the layer's calls find these before libpq's own
// declarations. Everything runs on the thread that drives the form.
#pragma once

#include <libpq-fe.h>

#include <string>

// Every entry point the layer calls: X(name).
#define KALVANE_LIBPQ_ENTRY_POINTS(X) \
    X(PQcmdTuples)                    \
    X(PQclear)                        \
    X(PQconndefaults)                 \
    X(PQconnectdbParams)              \
    X(PQconninfoFree)                 \
    X(PQconninfoParse)                \
    X(PQconsumeInput)                 \
    X(PQerrorMessage)                 \
    X(PQfinish)                       \
    X(PQfreemem)                      \
    X(PQgetisnull)                    \
    X(PQgetlength)                    \
    X(PQgetResult)                    \
    X(PQgetvalue)                     \
    X(PQisBusy)                       \
    X(PQnfields)                      \
    X(PQntuples)                      \
    X(PQresultErrorField)             \
    X(PQresultErrorMessage)           \
    X(PQresultStatus)                 \
    X(PQsendQuery)                    \
    X(PQsendQueryParams)              \
    X(PQsetNoticeProcessor)           \
    X(PQsocket)                       \
    X(PQsslAttribute)                 \
    X(PQstatus)

namespace kalvane::factory {

// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is an identifier
#define KALVANE_DECLARE_LIBPQ_ENTRY_POINT(name) extern decltype(&::name) name;
KALVANE_LIBPQ_ENTRY_POINTS(KALVANE_DECLARE_LIBPQ_ENTRY_POINT)
#undef KALVANE_DECLARE_LIBPQ_ENTRY_POINT

// libpq's file name as the system's loader finds it: libpq.so.5, libpq.dll.
extern const char* const kLibpqFileName;

// Binds libpq once: loads kLibpqFileName through the system's search rules
// (never the current directory) and resolves every entry point. Empty when
// libpq is bound (now or before); else why not, naming the library (and
// the entry point it lacks, or the loader's own text, which names a missing
// library that it needs), and nothing stays loaded.
std::string BindLibpq();

// BindLibpq with another file name, for a check of the refusals.
std::string BindLibpqFrom(const char* fileName);

// Whether the bound libpq was built with TLS (SSL) support: it names its
// TLS library. Only after BindLibpq succeeded.
bool LibpqHasTls();

}  // namespace kalvane::factory
