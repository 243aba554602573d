/*
 * Turns the address of an exception object into module, offset and symbol for an error report. The
 * throw hook supplies the remembered return address, dladdr finds the module around it, and symbol
 * names are demangled. A lookup that fails returns a site with known still false.
 */
#include "gui/support/ThrowSite.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

void* VelunorThrowAddressOf(const void* object);  // ThrowHook.cpp

namespace {

QString Demangled(const char* name) {
    if (!name)
        return QString();
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter; a name it rejects is
    // returned raw.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

}  // namespace

TThrowSite ThrowSiteOf(const void* exceptionObject) {
    TThrowSite site;
    if (!exceptionObject)
        return site;
    void* address = VelunorThrowAddressOf(exceptionObject);
    if (!address)
        return site;
    Dl_info info{};
    // The return address points after the call; one byte back lies inside it.
    void* inside = static_cast<char*>(address) - 1;
    if (dladdr(inside, &info) == 0 || !info.dli_fbase)
        return site;
    site.known = true;
    // With the module loaded at 0x400000, an address of 0x401234 gives offset 0x1234.
    site.offset = reinterpret_cast<quintptr>(inside) - reinterpret_cast<quintptr>(info.dli_fbase);
    site.module = info.dli_fname ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName() : QString();
    if (info.dli_sname)
        site.function = Demangled(info.dli_sname);
    return site;
}

QString ReadableTypeName(const std::type_info& type) {
    return Demangled(type.name());
}
