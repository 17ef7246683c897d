/*
 * Derives a build's view size, folder names, packing prefix and product ids from one variant
 * number, using a table with a row per variant. The constructor makes the number valid first and
 * works the strings out once, and the getters hand out references to them. Which product id
 * applies is decided at the call, so edition flags set after construction still take effect.
 */
#include "game/core/platform_config.h"

#include <array>

namespace {

struct cVariantRow {
    const char* suffix;
    int32_t width;
    int32_t height;
};

// The row's position is the variant number: the constructor compares with 2 and maps it to row 1,
// so moving a row changes what those numbers select.
constexpr std::array<cVariantRow, kPlatformVariantCount> kVariants = {{
    {"_mac", 1024, 768},
    {"_iphone", 480, 320},
    {"_retina", 960, 640},
    {"_ipad", 1024, 768},
    {"_android_s", 480, 320},
    {"", 1024, 768},
}};

// Both ends are checked, so -1 and 6 both give 5, which keeps the callers' casts to size_t inside
// the tables.
int32_t ValidVariant(int32_t variant)
{
    return variant >= 0 && variant < kPlatformVariantCount ? variant : kDesktopVariant;
}

}  // namespace

void cEditionFlags::SetFlags(int32_t flags)
{
    m_collectorsEdition = (flags & 1) != 0;
    m_beta = (flags & 2) != 0;
}

const std::string& GetPlatformSuffix(int32_t variant)
{
    // Built once and kept to the end of the process, as every caller may hold the reference.
    static const std::array<std::string, kPlatformVariantCount> suffixes = [] {
        std::array<std::string, kPlatformVariantCount> all;
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = kVariants[i].suffix;
        return all;
    }();
    return suffixes[static_cast<size_t>(ValidVariant(variant))];
}

cViewRect GetPlatformViewRect(int32_t variant)
{
    const cVariantRow& row = kVariants[static_cast<size_t>(ValidVariant(variant))];
    return {0, 0, row.width, row.height};
}

// The initialisers rely on m_variant being declared first, as members are initialised in
// declaration order. Variant 2 gets the data folder "../data_iphone" but the build folder
// "../build_retina".
cPlatformConfig::cPlatformConfig(int32_t variant)
    : m_variant(ValidVariant(variant))
    , m_viewRect(GetPlatformViewRect(m_variant))
    // The retina build reads the phone's data.
    , m_dataFolder("../data" + GetPlatformSuffix(m_variant == 2 ? 1 : m_variant))
    , m_buildFolder("../build" + GetPlatformSuffix(m_variant))
    , m_packPrefix(m_variant == 2 ? "retina_" : "")
    , m_collectorsId("VeilmarchCE" + GetPlatformSuffix(m_variant))
    , m_betaId("Veilmarch" + GetPlatformSuffix(m_variant) + "_survey")
    , m_standardId("Veilmarch" + GetPlatformSuffix(m_variant))
{
    if (s_instance == nullptr)
        s_instance = this;
}

cPlatformConfig::~cPlatformConfig()
{
    // An extra configuration leaves the pointer alone when it goes; once the registered one is
    // gone, GetInstance builds a new one.
    if (s_instance == this)
        s_instance = nullptr;
}

cPlatformConfig* cPlatformConfig::GetInstance()
{
    if (s_instance == nullptr)
        new cPlatformConfig();  // registers itself and becomes the instance
    return s_instance;
}

const std::string& cPlatformConfig::GetPackPrefix() const
{
    return m_packPrefix;
}

const std::string& cPlatformConfig::GetVersion()
{
    static const std::string version = "1.0.0";
    return version;
}

const std::string& cPlatformConfig::GetProductId() const
{
    const cEditionFlags* flags = GetEditionFlags();
    if (flags->IsCollectorsEdition())
        return m_collectorsId;
    if (flags->IsBeta())
        return m_betaId;
    return m_standardId;
}
