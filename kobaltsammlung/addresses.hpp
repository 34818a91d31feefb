// Every address the program hands to the desktop, in one place. The hosts lie
// under the reserved top-level domain ".example".
#pragma once

#include <string_view>

namespace lk::addresses {

// The maker's home page, written as a bare host name.
inline constexpr std::string_view kMakerSite = "www.tannwerk.example";

// The maker's page about itself, on the maker's web site.
inline constexpr std::string_view kMakerAboutPage = "www.tannwerk.example/ueber_tannwerk.htm";

// The partner magazine's home page, written as a bare host name.
inline constexpr std::string_view kPartnerSite = "www.funkblatt.example";

// The maker's support mail address.
inline constexpr std::string_view kSupportMail = "support@tannwerk.example";

} // namespace lk::addresses
