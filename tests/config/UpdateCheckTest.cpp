/*
 * Runs the update check against a small HTTP server on this machine, first called directly and
 * then on the configuration's own thread. The direct tests compare the result for many answers and
 * for no server at all. The threaded ones check that the result arrives as a change message and
 * that destroying the configuration ends a request still waiting for its answer. The service
 * address has to be set before the check or the thread starts.
 */
#include "config/PluginConfig.h"
#include "config/UpdateAnswer.h"
#include "support/ConfigSandbox.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace
{
// One answer of the service and whether the check must then report an update.
struct Answer
{
    const char* what;
    int status;
    juce::String body;
    bool newer;
};

TEST (UpdateCheck, ReadsTheServiceAnswerOnLoopback)
{
    ConfigSandbox sandbox;
    // Most of the answers to be refused carry a version that would count as newer, so false shows
    // that the whole answer was rejected. The brace case repeats five characters 13,000 times,
    // which makes 65,000. Brackets inside a string are not nesting, so the shallow case must pass.
    // The lone surrogate 0xdc00 has no valid UTF-8 form.
    const Answer answers[] = {
        { "newer", 200, "{\"version\": \"2.1\"}", true },
        { "equal", 200, "{\"version\": \"2.0\"}", false },
        { "older", 200, "{\"version\": \"1.9.9\"}", false },
        { "third component", 200, "{\"version\": \"2.0.0\"}", true },
        { "number", 200, "{\"version\": 3}", true },
        { "not JSON", 200, "<html>hello</html>", false },
        { "array", 200, "[\"2.1\"]", false },
        { "no version", 200, "{\"name\": \"quellin\"}", false },
        { "empty", 200, "", false },
        { "not found", 404, "{\"version\": \"9.0\"}", false },
        { "65,000 brackets", 200, juce::String::repeatedString ("[", 65000), false },
        { "65,000 braces after the version", 200, "{\"version\": \"2.1\", \"x\": " + juce::String::repeatedString ("{\"a\":", 13000), false },
        { "a number too long for the parser", 200, "{\"version\": \"2.1\", \"n\": 5555555555555555555555}", false },
        { "a minus at the end", 200, "{\"version\": \"2.1\", \"n\": -", false },
        { "a minus before no digit", 200, "{\"version\": \"2.1\", \"n\": - 5}", false },
        { "a negative number beside the version", 200, "{\"version\": \"2.1\", \"n\": -5}", true },
        { "shallow nesting beside the version", 200, "{\"x\": [[{\"y\": \"[[[[\"}]], \"version\": \"2.1\"}", true },
        { "invalid UTF-8", 200, "{\"version\": \"2.1\", \"x\": \"" + juce::String::charToString (0xdc00) + "\"}", false },
        { "huge", 200, "{\"version\": \"3.0\", \"pad\": \"" + juce::String::repeatedString ("x", 200000) + "\"}", false },
    };

    for (const auto& a : answers)
    {
        // The handler refers to the row of this turn, which outlives the server made inside the
        // loop.
        LoopbackServer server ([&a] (const juce::String&) { return LoopbackServer::Response { a.status, a.body }; });
        PluginConfig config;
        config.updateServiceAddress = server.address();
        EXPECT_EQ (config.checkForUpdate(), a.newer) << a.what;
        // Exactly one request: a refused answer must not lead to another try.
        EXPECT_EQ (server.requests(), 1) << a.what;
        EXPECT_EQ (server.lastPath(), "/api/products/1") << a.what;
    }
}

TEST (UpdateCheck, NoServerMeansNoUpdate)
{
    ConfigSandbox sandbox;
    PluginConfig config;
    config.updateServiceAddress = "http://127.0.0.1:" + juce::String (LoopbackServer::unusedPort());
    EXPECT_FALSE (config.checkForUpdate());
}

TEST (UpdateCheck, ThreadReportsThroughAChangeMessage)
{
    // Change messages are delivered by the message loop, so it has to exist before the
    // configuration and outlast it.
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    LoopbackServer server ([] (const juce::String&) { return LoopbackServer::Response { 200, "{\"version\":\"2.5\"}" }; });

    PluginConfig config;
    config.updateServiceAddress = server.address();

    struct Listener : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } listener;
    config.addChangeListener (&listener);

    config.startThread();
    // The callback runs on this thread and only while messages are pumped; sleeping here would
    // never let it arrive.
    for (int i = 0; i < 200 && listener.calls == 0; ++i)
        pumpMessages (20);

    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (config.updateAvailable.load());
    // The listener is declared after the configuration and so is destroyed first; it has to be
    // removed while it still exists.
    config.removeChangeListener (&listener);
}

TEST (UpdateCheck, ClosingDuringAStalledRequestEndsTheThreadInTime)
{
    ConfigSandbox sandbox;
    LoopbackServer silent (nullptr); // accepts, reads the request, never answers

    auto config = std::make_unique<PluginConfig>();
    config->updateServiceAddress = silent.address();
    config->startThread();

    // Waits at most 2.5 s (500 times 5 ms) for the request to arrive. Closing earlier would only
    // show that a thread with no request open ends quickly.
    for (int i = 0; i < 500 && silent.requests() == 0; ++i)
        juce::Thread::sleep (5);
    ASSERT_EQ (silent.requests(), 1) << "the request is in flight";

    const auto started = juce::Time::getMillisecondCounter();
    config.reset(); // cancels the request; stopThread must not have to kill it
    // The counter is unsigned, so the difference stays right even if it wraps between the two
    // readings.
    const auto took = juce::Time::getMillisecondCounter() - started;
    RecordProperty ("closeMilliseconds", (int) took);
    EXPECT_LT (took, 1000u) << "the thread ended inside its limit instead of being killed";
}
} // namespace
