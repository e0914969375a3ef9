// The base of the process-wide application object (`g_app` is its only, graphical, instance). Owns the
// identity texts, the startup arguments, the run flags, the start-up and shutdown of the framework
// services, the base poll of the logic loop and the ways to end or restart the program.
//
// Threads: init, deinit and terminate run on the main thread while no loop runs; poll runs on the logic
// thread while the application runs (on the main thread before and after); exit, close and restart are
// reached from scripts and from tasks posted to `g_dispatcher`.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class ApplicationContext
{
public:
    virtual ~ApplicationContext() = default;
};

class Application
{
public:
    Application();
    virtual ~Application();

    // Takes ownership of the context (a context from an earlier init is destroyed).
    virtual void init(std::vector<std::string>& args, ApplicationContext* context);
    virtual void deinit();
    virtual void terminate();
    virtual void run() = 0;
    virtual void poll();
    virtual void exit();
    // Asks the scripts ("onClose"); returns true when they veto, false when the application exits.
    virtual bool close();
    // Starts the program again with the arguments this run got after its program path, then exits.
    virtual void restart();

    // The crash report names the application by its current name.
    void setName(std::string_view name);
    void setCompactName(std::string_view name) { m_compactName = name; }
    void setOrganizationName(std::string_view name) { m_organizationName = name; }

    const std::string& getName() const { return m_name; }
    const std::string& getCompactName() const { return m_compactName; }
    const std::string& getOrganizationName() const { return m_organizationName; }
    const std::string& getStartupOptions() const { return m_startupOptions; }
    const std::vector<std::string>& getStartupArgs() const { return m_startupArgs; }

    bool isRunning() const { return m_running; }
    bool isStopping() const { return m_stopping; }
    bool isTerminated() const { return m_terminated; }

    std::string getVersion() const { return "4.x"; }
    std::string getBuildCommit() const { return "desenv"; }
    std::string getBuildRevision() const;
    std::string getBuildCompiler() const;
    std::string getBuildDate() const;
    std::string getBuildType() const { return {}; }
    std::string getBuildArch() const;
    std::string getOs() const;

protected:
    ApplicationContext* getContext() const { return m_context.get(); }
    // Turns a pending SIGINT/SIGTERM into the one close of the run.
    void handleExitSignal();

    std::string m_organizationName{"dulm"};
    std::string m_name{"Vantor - Ashfall"};
    std::string m_compactName{"vantor"};
    std::string m_startupOptions;
    std::vector<std::string> m_startupArgs;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_stopping{false};
    bool m_exitSignalHandled{false};
    std::unique_ptr<ApplicationContext> m_context;
};
