#pragma once
// The per-user runtime folder Qt wants (XDG_RUNTIME_DIR). Outside a desktop session
// (a console, a service, a build machine) it is not set and Qt warns on stderr
// before choosing a folder of its own. The program chooses that same folder itself,
// quietly, with the same safety checks.
namespace tq {

// When XDG_RUNTIME_DIR is unset or empty: uses (making it when missing) the folder
// "<temp>/runtime-<user>", only when it is a real folder owned by this user, with
// access for the owner alone; then sets XDG_RUNTIME_DIR to it. Otherwise leaves the
// environment alone (Qt then reports the problem itself). Returns whether
// XDG_RUNTIME_DIR is set afterwards.
bool EnsureRuntimeFolder();

} // namespace tq
