#pragma once

class UserDefaults;

// The application's standard user defaults: the file store in the user's configuration folder, unless
// start-up or a test put another store in its place before first use.
namespace AppDefaults {

UserDefaults& standard();

// Replaces the standard store; the caller keeps ownership and keeps it alive while it is in use.
void useStore(UserDefaults* store);

} // namespace AppDefaults
