#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The one way to open an optional library. libcurl, SDL2, ICU and libcrypto are not linked: each
// is opened with dlopen the first time it is needed and called through a table of function
// pointers (CurlLibrary, SdlLibrary, IcuLibrary, CryptoLibrary). A table is a class deriving from
// OptionalLibrary<Table> that gives
//   - kName, the library's name in messages ("libcurl"), and kSoname, what dlopen opens
//     ("libcurl.so.4"), which a static_assert beside it checks against the headers' version;
//   - its functions in one X-macro list, VELMORA_CURL_FUNCTIONS(F) holding one F(prefix, member)
//     a line (F(curl_, easy_init), F(curl_, easy_setopt), ...), and VELMORA_LIBRARY_FUNCTIONS of
//     that list in its body, which declares the members. A member is named as the C function
//     without the library's prefix (`curl_`, `SDL_`; ICU and libcrypto have none, so their
//     entries give an empty prefix) and has the C function's type: lib->easy_setopt(...);
//   - optionally `bool initialise() const`, run once after every function is found (libcurl's
//     global initialisation); false leaves the table missing.
//
// One lifetime: a library is opened at most once per process and never closed, and the shared
// table is never destroyed, so threads and never-freed objects may call it while the process
// exits. dlopen and dlsym are called here (OptionalLibrary.cpp) and nowhere else.

// `x` spelled out after macro expansion: ICU's headers rename ucnv_open to ucnv_open_72, and the
// library knows the function by that name.
#define VELMORA_LIBRARY_STRING(x) VELMORA_LIBRARY_STRING_(x)
#define VELMORA_LIBRARY_STRING_(x) #x
// NOLINTNEXTLINE(bugprone-macro-parentheses): `member` is the name being declared.
#define VELMORA_LIBRARY_MEMBER_(prefix, member) decltype(&::prefix##member) member = nullptr;
#define VELMORA_LIBRARY_VISIT_(prefix, member) visit(VELMORA_LIBRARY_STRING(prefix##member), member);

// In a table's body: one member per entry of LIST, and forEachFunction, which hands the binder
// each function's name in the library with its member.
#define VELMORA_LIBRARY_FUNCTIONS(LIST)   \
    LIST(VELMORA_LIBRARY_MEMBER_)         \
    template <typename Visit>             \
    void forEachFunction(Visit&& visit) { \
        LIST(VELMORA_LIBRARY_VISIT_)      \
    }

namespace platform {

// Test seam: the table of the library named `name` (its kName: "libcurl", "SDL2", "ICU",
// "libcrypto") is opened from `soname` instead of its own when it is first made, so a test can
// make it missing ("libcurl-absent.so.4") or lacking its functions ("libm.so.6"). False, and
// nothing changes, when that table has already been made in this process: the tests that use it
// run in a fresh process (tests/support/FreshProcess.h).
bool openLibraryFromForTesting(std::string_view name, std::string soname);

namespace library_binder {

// The soname the table `name` is opened from (`soname`, or a test's); marks that table as made.
std::string sonameFor(const char* name, const char* soname);
// Opens `soname` for the rest of the process. Null when it cannot be opened, with
// "<name> (<soname>) is not available: <why>" in `error`.
void* open(const char* name, const std::string& soname, std::string* error);
// The address of the function `symbol` in `library` or the libraries it loaded. Null when there
// is none, with "<name> (<soname>) lacks the function <symbol>" in `error`.
void* function(void* library, const char* name, const std::string& soname, const char* symbol, std::string* error);
// "<name> (<soname>) failed to initialise".
std::string initialiseFailed(const char* name, const std::string& soname);
// Writes why a shared table is missing to the debug console.
void reportMissing(const std::string& error);

}  // namespace library_binder

template <typename Table>
class OptionalLibrary {
public:
    // The process's table, made on first use (thread-safe) and never destroyed; its library is
    // never closed. Null when the library, one of its functions or its initialisation is
    // missing: `error` (if given) then says which, the same on every call, and the debug console
    // said it once.
    static const Table* shared(std::string* error = nullptr) {
        struct Outcome {
            const Table* table = nullptr;
            std::string error;
        };
        // Allocated and never freed, so no exit handler destroys it while another thread reads it.
        static const Outcome* const outcome = [] {
            auto* made = new Outcome();
            made->table = load(library_binder::sonameFor(Table::kName, Table::kSoname), &made->error).release();
            if (!made->table) library_binder::reportMissing(made->error);
            return made;
        }();
        if (!outcome->table && error) *error = outcome->error;
        return outcome->table;
    }

    // The default of the initialisation a table may define.
    bool initialise() const { return true; }

protected:
    OptionalLibrary() = default;

private:
    static std::unique_ptr<Table> load(const std::string& soname, std::string* error) {
        void* library = library_binder::open(Table::kName, soname, error);
        if (!library) return nullptr;
        auto table = std::make_unique<Table>();
        bool complete = true;
        table->forEachFunction([&](const char* symbol, auto& slot) {
            if (!complete) return;
            void* address = library_binder::function(library, Table::kName, soname, symbol, error);
            complete = address != nullptr;
            // POSIX makes the object pointer dlsym gives the function's address.
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
        });
        if (!complete) return nullptr;
        if (!std::as_const(*table).initialise()) {
            if (error) *error = library_binder::initialiseFailed(Table::kName, soname);
            return nullptr;
        }
        return table;
    }
};

}  // namespace platform
