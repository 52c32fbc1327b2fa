// The product-information service's answer, as a hostile network may send it.
#include "config/PluginConfig.h"
#include "config/UpdateAnswer.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    PluginConfig::isNewerVersion (UpdateAnswer::publishedVersion (data, size), "2.0");
    return 0;
}
