#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** A minimal HTTP/1.0 server on 127.0.0.1 for the update-check tests. With no responder it
    accepts and reads requests but never answers. Bounded: it stops with the object. */
class LoopbackServer : private juce::Thread
{
public:
    struct Response
    {
        int status;
        juce::String body;
    };

    using Responder = std::function<Response (const juce::String& path)>;

    explicit LoopbackServer (Responder responder);
    ~LoopbackServer() override;

    juce::String address() const { return "http://127.0.0.1:" + juce::String (port); }
    int requests() const { return requestCount.load(); }
    juce::String lastPath() const;

    /** A loopback port nothing listens on. */
    static int unusedPort();

private:
    void run() override;

    Responder responder;
    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<int> requestCount { 0 };
    juce::CriticalSection pathLock;
    juce::String path;
    juce::OwnedArray<juce::StreamingSocket> silentConnections;
};
