#pragma once

// Administrators are never restricted: the application shows them so, and the
// agent never locks them or logs them out.
namespace Methods {
// Sets each managed user's isAdmin from the members the administrators' group
// lists, by exact name (letter case aside): any other mention of a name in
// the record makes no administrator.
void determineAdminStatus();
}  // namespace Methods
