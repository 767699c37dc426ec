// The addresses the about box links to, all in one place. Placeholders
// under the domains reserved for examples until real ones exist.
#pragma once

inline constexpr char kMakerWebSite[] = "https://www.example.com/marbelin";
inline constexpr char kProductMailAddress[] = "marbelin@example.com";
// The second web site: the info paragraph that names this host opens it.
inline constexpr char kSecondSiteHost[] = "www.example.org";
