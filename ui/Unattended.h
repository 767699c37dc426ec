// The unattended end: once the program ends by a termination signal (a
// logout, a service stop), nobody may be waited for, and a message box
// only writes its line to stderr.
#pragma once

// The mark lives on the application object, for the rest of its life.
void SetUnattended(bool unattended);
bool IsUnattended();
