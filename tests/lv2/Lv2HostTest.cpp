// The built LV2 module loaded as a host loads it (no framework on this side): what it tells the
// host about its parameters through its notification port.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
// The host's side of the URID feature. A URI's number is its position in the list plus one, which
// keeps 0 free for "none"; entries may therefore never be removed or reordered while an instance
// lives.
struct UridMap
{
    std::vector<std::string> uris;

    // Static to fit the C callback, with the object passed through the handle. Asking for a new
    // URI adds it: the first gets 1, the second 2, and asking for the first again returns 1.
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return (LV2_URID) (i + 1);
        self.uris.emplace_back (uri);
        return (LV2_URID) self.uris.size();
    }

    LV2_URID operator() (const char* uri) { return map (this, uri); }
    // The reverse lookup. Zero and numbers never handed out give an empty string.
    std::string name (LV2_URID urid) const { return urid > 0 && urid <= uris.size() ? uris[urid - 1] : std::string(); }
};

/** One instance of the module, activated, whose blocks the test runs. */
class Lv2Instance
{
public:
    // Each failed step returns early and leaves handle null, which ok() reports and the destructor
    // copes with.
    explicit Lv2Instance (const std::string& bundle)
    {
        // RTLD_NOW resolves functions at once, so a missing symbol fails here rather than in the
        // middle of a block.
        module = dlopen ((bundle + "/libquellin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return;
        const auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
            return;

        // The options hold the addresses of maxBlock and minBlock, and the zeroed entry marks the
        // end of the list.
        options = { { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        // These feature records are locals, but the map and the options they point to are members
        // and outlast the constructor.
        const LV2_Feature mapFeature { LV2_URID__map, &mapData }, optionsFeature { LV2_OPTIONS__options, options.data() },
            bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &bounded, nullptr };

        handle = descriptor->instantiate (descriptor, 44100.0, (bundle + "/").c_str(), features);
        if (handle == nullptr)
            return;

        // An empty sequence: an atom's size leaves out its own header, so with no events it is
        // just the body.
        input.atom = { sizeof (LV2_Atom_Sequence_Body), urids (LV2_ATOM__Sequence) };
        input.body = { 0, 0 };
        // The indices must match the plugin's port order. Every port is connected before the first
        // run, and the vectors are never resized, so the addresses stay valid.
        descriptor->connect_port (handle, 0, left.data());
        descriptor->connect_port (handle, 1, right.data());
        descriptor->connect_port (handle, 2, &input);
        descriptor->connect_port (handle, 3, output.data());
        descriptor->connect_port (handle, 4, &latency);
        descriptor->connect_port (handle, 5, &freeWheeling);
        descriptor->connect_port (handle, 6, &enabled);
        descriptor->activate (handle);
    }

    ~Lv2Instance()
    {
        // The order matters: the descriptor and its functions live in the module, so dlclose comes
        // last.
        if (handle != nullptr)
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        if (module != nullptr)
            dlclose (module);
    }

    bool ok() const { return handle != nullptr; }

    /** Runs one block and returns the parameter values it announced, by parameter URI. */
    std::map<std::string, float> runBlock()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        // Before a run the header tells the plugin how much room it has: 8192 * 8 - 8 = 65528
        // bytes. The plugin overwrites it with its sequence, so it must be set again for each
        // block.
        sequence->atom = { (uint32_t) (output.size() * sizeof (output[0]) - sizeof (LV2_Atom)), urids (LV2_ATOM__Chunk) };
        descriptor->run (handle, (uint32_t) left.size());

        std::map<std::string, float> announced;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != urids (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urids (LV2_PATCH__Set))
                continue;

            const LV2_Atom *property = nullptr, *value = nullptr;
            // The trailing 0 ends the argument list. Keys not found leave their pointers
            // untouched, hence the null starting values.
            lv2_atom_object_get (object, urids (LV2_PATCH__property), &property, urids (LV2_PATCH__value), &value, 0);
            // The property is itself a URID, turned back into its URI here. A later event for the
            // same parameter replaces an earlier one.
            if (property != nullptr && value != nullptr && value->type == urids (LV2_ATOM__Float))
                announced[urids.name (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] =
                    reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return announced;
    }

private:
    // mapData and options store addresses inside this object, so an instance must not be copied or
    // moved.
    UridMap urids;
    LV2_URID_Map mapData { &urids, &UridMap::map };
    int32_t maxBlock = 512, minBlock = 1;
    std::vector<LV2_Options_Option> options;
    void* module = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<float> left = std::vector<float> (512), right = std::vector<float> (512);
    LV2_Atom_Sequence input {};
    std::vector<uint64_t> output = std::vector<uint64_t> (8192);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

TEST (Lv2Host, EveryParameterValueIsAnnouncedInPlainUnits)
{
    // The module runs in this process and shares its environment, so these are set before it is
    // loaded.
    setenv ("QUELLIN_USER_DATA_DIR", QUELLIN_TEST_DATA "/user", 1);
    setenv ("QUELLIN_PROGRAMS_DIR", QUELLIN_TEST_DATA "/programs", 1);
    setenv ("QUELLIN_UPDATE_SERVICE", "http://127.0.0.1:9", 1);

    Lv2Instance instance (QUELLIN_LV2_BUNDLE);
    ASSERT_TRUE (instance.ok());

    // Announcements may be spread over several blocks, so four are merged, with the latest value
    // winning.
    std::map<std::string, float> announced;
    for (int block = 0; block < 4; ++block)
        for (const auto& [uri, value] : instance.runBlock())
            announced[uri] = value;

    const std::string prefix = "https://corvane.com/plugins/quellin:";
    // The values are in the parameters' own units, such as 64 for polyphony, not scaled to 0 to 1.
    const std::pair<const char*, float> defaults[] = {
        { "attack", 0.002f }, { "decay", 0.4f }, { "sustain", 0.0f }, { "release", 0.1f }, { "velsens", 1.0f },
        { "toneshift", 0.0f }, { "hammervol", 0.0f }, { "pedalvol", 0.0f }, { "noisevol", 0.0f }, { "notevol", 0.0f },
        { "outputvol", 0.0f }, { "detunecents", 0.0f }, { "reversesamplers", 0.0f }, { "reversesamplelength", 1.0f },
        { "reversesamplelengthbpm", 0.25f }, { "midichannel", 0.0f }, { "pitchbendrange", 2.0f }, { "sampleoffset", 0.0f },
        { "forwardcompressamount", 0.0f }, { "reversecompressamount", 0.25f }, { "loop", 0.0f },
        { "pedalmode", 0.0f }, { "softpedal", 4.0f }, { "resonance", 0.0f }, { "velocitycurve", 1.0f }, { "polyphony", 64.0f },
    };
    for (const auto& [id, value] : defaults)
    {
        const auto found = announced.find (prefix + id);
        // Has to be an ASSERT: the next line dereferences the iterator.
        ASSERT_NE (found, announced.end()) << id << " is never announced";
        EXPECT_NEAR (found->second, value, 1e-4f) << id;
    }
}
} // namespace
