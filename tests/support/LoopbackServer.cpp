/*
 * Answers HTTP requests on a loopback port from a background thread, one connection at a time. The
 * constructor binds the port and starts the thread. run() then accepts a client, reads to the
 * blank line that ends the headers, stores the path under pathLock, raises the count and replies
 * through the responder.
 */
#include "LoopbackServer.h"

LoopbackServer::LoopbackServer (Responder r) : juce::Thread ("LoopbackServer"), responder (std::move (r))
{
    // Port 0 lets the system choose a free port, which getBoundPort() reports.
    listener.createListener (0, "127.0.0.1");
    port = listener.getBoundPort();
    startThread();
}

LoopbackServer::~LoopbackServer()
{
    signalThreadShouldExit();
    // Closing the listener wakes the wait in run(), so the thread can end within the timeout.
    listener.close();
    stopThread (2000);
}

juce::String LoopbackServer::lastPath() const
{
    const juce::ScopedLock sl (pathLock);
    return path;
}

int LoopbackServer::unusedPort()
{
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto p = probe.getBoundPort();
    probe.close();
    return p;
}

void LoopbackServer::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr)
            return;

        juce::String request;
        char buffer[2048];
        while (! request.contains ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1)
        {
            const auto got = client->read (buffer, sizeof (buffer), false);
            if (got <= 0)
                break;
            request += juce::String::fromUTF8 (buffer, got);
        }

        {
            const juce::ScopedLock sl (pathLock);
            // "GET /a HTTP/1.1" leaves "/a".
            path = request.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        }
        // Counted after the path is stored, so a test that sees the count rise can read that path.
        ++requestCount;

        if (! responder)
        {
            silentConnections.add (client.release()); // keep it open, say nothing
            continue;
        }

        const auto response = responder (path);
        const auto body = response.body.toStdString();
        const auto head = "HTTP/1.0 " + juce::String (response.status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                          + juce::String ((int) body.size()) + "\r\nConnection: close\r\n\r\n";
        client->write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
        client->write (body.data(), (int) body.size());
    }
}
