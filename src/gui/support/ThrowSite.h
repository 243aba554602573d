#pragma once

#include <QString>

#include <exception>
#include <typeinfo>

// Where an exception was raised: every throw of the program passes through a small hook
// that remembers the code address of the throw for the last few exception objects, so that
// an error report can name the spot a maintainer looks up (addr2line -f -C -e <module>
// <offset>).
struct TThrowSite {
    bool known = false;
    quintptr offset = 0;  // code address relative to the module's load address
    QString module;       // file name of the executable or library
    QString function;     // nearest exported symbol, when the module exports one
};

// The site of the exception object at this address (the object a catch clause received by
// reference); unknown when it was not raised through the hook.
TThrowSite ThrowSiteOf(const void* exceptionObject);

// The readable name of a type ("DbError", "std::out_of_range").
QString ReadableTypeName(const std::type_info& type);
