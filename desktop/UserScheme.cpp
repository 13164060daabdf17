#include "desktop/UserScheme.h"

namespace desktop {

std::optional<SchemeColours> UserSchemeReader::Read()
{
    // qt6ct's palette is the user's wherever qt6ct is the platform theme.
    if (Qt6ctNamed())
        return qt6ct_.Read();
    if (FollowsKdeScheme())
        return kde_.Read();
    return std::nullopt;
}

std::optional<SchemeColours> UserScheme()
{
    return UserSchemeReader().Read();
}

} // namespace desktop
