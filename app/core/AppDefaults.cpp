/*
 * Hands out one settings store for the process: the replacement if one is set, else a file store
 * created when first needed.
 */
#include "AppDefaults.h"

#include "UserDefaults.h"

#include <atomic>

namespace AppDefaults {
namespace {

std::atomic<UserDefaults*> replacement = nullptr;

} // namespace

UserDefaults& standard() {
    if (UserDefaults* store = replacement.load())
        return *store;
    static FileUserDefaults file(FileUserDefaults::standardPath());
    return file;
}

void useStore(UserDefaults* store) {
    replacement.store(store);
}

} // namespace AppDefaults
