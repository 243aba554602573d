// The throw hook lives alone in this file: it must not see <cxxabi.h>, which declares the
// runtime's own function with a different throw signature.
#include <dlfcn.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <typeinfo>

namespace {

struct ThrowRecord {
    const void* object = nullptr;
    void* address = nullptr;
};

constexpr std::size_t kRecords = 16;
thread_local std::array<ThrowRecord, kRecords> t_records;
thread_local std::size_t t_next = 0;

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

}  // namespace

// Every throw expression calls this function of the C++ runtime; ours notes the address it
// was called from and hands over to the runtime's own.
extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    static const CxaThrow next = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    t_records[t_next % kRecords] =
        ThrowRecord{object, __builtin_extract_return_addr(__builtin_return_address(0))};
    ++t_next;
    if (!next)
        std::abort();
    next(object, type, destructor);
    __builtin_unreachable();
}

// The return address of the throw of this exception object, or null.
void* VelunorThrowAddressOf(const void* object) {
    if (!object)
        return nullptr;
    for (const ThrowRecord& record : t_records) {
        if (record.object == object)
            return record.address;
    }
    return nullptr;
}
