#include "app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/terminal_program.h"
#include "collect/collector.h"
#include "platform/files/access.h"
#include "platform/runtime/build_info.h"
#include "platform/runtime/console.h"
#include "platform/runtime/exit_codes.h"
#include "service/service.h"
#include "service/service_status.h"
#include "tools/setup/setup_writer.h"

namespace kalmir {

namespace {

struct TParsed {
  std::string Dir;
  std::string Port;
  bool Verbose = false;
  TConfigOverrides Overrides;
  std::string DefaultLine;
  bool Repair = false;
  std::string HelpFile;
  std::string SetupFolder;
};

// The keys of kalmir.conf, each also an option of serve (an underscore becomes a dash).
struct TConfigKey {
  const char* Key;
  const char* Value;
  const char* Help;
};
constexpr TConfigKey kConfigKeys[] = {
    {"ncid", "ADDR", "NCID feed listen address (host:port, [ipv6]:port, port); empty: off"},
    {"ncid_log", "N", "calls sent to an NCID client at connect"},
    {"ncid_max_clients", "N", "NCID clients served at once"},
    {"ncid_allow", "RULES", "addresses and networks that may connect to the NCID feed"},
    {"mqtt", "URL", "MQTT broker, mqtt://host[:port] or mqtts://host[:port]; empty: off"},
    {"mqtt_user", "NAME", "user name at the broker"},
    {"mqtt_password_file", "FILE", "file whose first line is the broker password"},
    {"mqtt_topic", "TOPIC", "topic prefix"},
    {"mqtt_queue", "N", "calls held while the broker is away"},
    {"on_call", "PROGRAM", "absolute path of a program run for each call; empty: off"},
    {"line", "LABEL", "line label in NCID lines, MQTT and the hook"},
    {"http", "ADDR", "web page listen address (host:port, [ipv6]:port, port); empty: off"},
    {"http_max_clients", "N", "web page connections served at once"},
    {"http_user", "NAME", "user name of the web page's login; none: the page is read only"},
    {"http_password_file", "FILE", "file whose first line is the crypt(3) hash of the password"},
    {"http_cert", "FILE", "TLS certificate chain (PEM) of the web page"},
    {"http_key", "FILE", "TLS private key (PEM) of the web page"},
};

// The keys that take adds to app, each as an option --KEY (an underscore a dash) whose value
// overrides the key of kalmir.conf.
template <typename TTake>
void AddConfigKeyOptions(CLI::App& app, std::shared_ptr<TConfigOverrides> overrides, TTake take) {
  for (const TConfigKey& key : kConfigKeys) {
    if (!take(std::string_view(key.Key))) continue;
    std::string name = std::string("--") + key.Key;
    for (char& c : name)
      if (c == '_') c = '-';
    app.add_option_function<std::string>(
           name,
           [overrides, key = std::string(key.Key)](const std::string& value) {
             overrides->emplace_back(key, value);
           },
           std::string(key.Help) + " (kalmir.conf: " + key.Key + ")")
        ->type_name(key.Value);
  }
}

// Each command's help names its own exit codes; the program's are the terminal program's.
constexpr const char kExitCodes[] =
    "Exit codes: 0 ok; 1 a needed file could not be opened; 2..162 a run-time I/O error;\n"
    "64 bad command line; 69 no terminal, or TERM a type it cannot use; 78 --port in a folder\n"
    "with unit = none; 129, 130, 143 ended by SIGHUP, SIGINT, SIGTERM.";
constexpr const char kServeExitCodes[] =
    "Exit codes: 0 ended by SIGTERM or SIGINT; 1 the settings or the call log could not be\n"
    "opened; 64 bad command line or key option; 69 another service runs in the folder;\n"
    "78 bad kalmir.conf.";
constexpr const char kCollectExitCodes[] =
    "The web page (--http or kalmir.conf's http) lists the calls of every line, newest first,\n"
    "with each call's line.\n"
    "Exit codes: 0 ended by SIGTERM or SIGINT; 1 DIR has no readable kalmir.cfg, or lines/\n"
    "cannot be made; 64 bad command line, or no broker; 69 libmosquitto cannot be loaded;\n"
    "78 bad kalmir.conf, or the web page cannot listen.";
constexpr const char kSetupExitCodes[] =
    "Exit codes: 0 done; 1 the folder or a file could not be written, or a file is there\n"
    "already (without --repair); 64 bad command line.";

// Changes into the data folder; false, with the reason on standard error, when it cannot.
bool EnterDataFolder(const std::string& dir) {
  if (dir.empty() || chdir(dir.c_str()) == 0) return true;
  std::cerr << "kalmir: " << platform::FolderAccessLine(dir, errno) << "\n";
  return false;
}

void AddFolderOptions(CLI::App& app, TParsed& parsed) {
  app.add_option("--dir", parsed.Dir, "data folder (default: $KALMIR_DIR, else the current folder)")
      ->envname("KALMIR_DIR")
      ->type_name("DIR");
  app.add_option("--port", parsed.Port,
                 "serial device of the unit for this run, e.g. a /dev/serial/by-id/ link, in place "
                 "of the settings' COM port")
      ->type_name("DEVICE");
}

void AddStatusCommand(CLI::App& kalmir, std::shared_ptr<const TParsed> top,
                      std::function<int()>& run) {
  struct TArgs {
    std::string Dir;
    bool Json = false;
  };
  auto args = std::make_shared<TArgs>();
  CLI::App* status =
      kalmir.add_subcommand("status", "whether a service runs in the data folder, and how it is");
  status
      ->add_option("--dir", args->Dir,
                   "the data folder (default: KALMIR_DIR, else the current folder)")
      ->type_name("DIR");
  status->add_flag("--json", args->Json, "one JSON object, for scripts");
  status->footer(
      "Exit codes: 0 a service runs; 3 none runs in the folder; 1 the folder cannot be entered;\n"
      "64 bad command line; 69 the service does not answer; 76 something else listens on its\n"
      "socket; 77 this user may not use the socket.");
  status->callback([top, &run, args] {
    run = [top, args] {
      // Its own --dir, else the program's (which holds KALMIR_DIR when that is set).
      std::string folder = args->Dir.empty() ? top->Dir : args->Dir;
      if (folder.empty()) folder = ".";
      return ShowServiceStatus(folder, args->Json, std::cout, std::cerr);
    };
  });
}

void AddCollectCommand(CLI::App& kalmir, std::function<int()>& run) {
  auto options = std::make_shared<TCollectOptions>();
  CLI::App* collect = kalmir.add_subcommand(
      "collect", "keep the calls of every unit on an MQTT broker, each line in DIR/lines/");
  collect
      ->add_option("--dir", options->Dir,
                   "the collector's data folder, made by kalmir setup (default: KALMIR_DIR, else "
                   "the current folder)")
      ->envname("KALMIR_DIR")
      ->type_name("DIR");
  collect
      ->add_option("--mqtt", options->Mqtt,
                   "broker, mqtt://host[:port] or mqtts://host[:port] (default: kalmir.conf's "
                   "mqtt)")
      ->type_name("URL");
  collect
      ->add_option("--client-id", options->ClientId,
                   "the session's client id at the broker (default: kalmir-collect-HOSTNAME)")
      ->type_name("ID");
  collect
      ->add_option("--topic", options->Topics,
                   "also the calls of a unit's mqtt_topic TOPIC (TOPIC/call); repeatable")
      ->type_name("TOPIC");
  collect
      ->add_option("--max-lines", options->MaxLines,
                   "lines kept at most (kalmir.conf: collect_max_lines, default 256)")
      ->type_name("N")
      ->check(CLI::Range(1, 100000));
  // The broker's login, and the web page over every line under the service's keys and rules.
  AddConfigKeyOptions(*collect, std::shared_ptr<TConfigOverrides>(options, &options->Overrides),
                      [](std::string_view key) {
                        return key == "mqtt_user" || key == "mqtt_password_file" ||
                               key.starts_with("http");
                      });
  collect->footer(kCollectExitCodes);
  collect->callback([options, &run] { run = [options] { return RunCollector(*options); }; });
}

}  // namespace

void AddKalmirCommands(CLI::App& kalmir, std::function<int()>& run) {
  auto parsed = std::make_shared<TParsed>();
  kalmir.description(
      "KALMIR: caller-ID logger for a Russian-standard caller-ID unit on a serial port.\n"
      "Without a command, the full-screen terminal program in the data folder.");
  kalmir.footer(kExitCodes);
  kalmir.set_version_flag("--version,-V", std::string("kalmir ") + platform::kVersion,
                          "print the version and exit");
  kalmir.require_subcommand(0, 1);
  AddFolderOptions(kalmir, *parsed);

  CLI::App* serve = kalmir.add_subcommand(
      "serve", "log every call the unit announces, without a screen (a service)");
  AddFolderOptions(*serve, *parsed);
  serve->footer(kServeExitCodes);
  serve->add_flag("--verbose,-v", parsed->Verbose, "log protocol detail too");
  AddConfigKeyOptions(*serve, std::shared_ptr<TConfigOverrides>(parsed, &parsed->Overrides),
                      [](std::string_view) { return true; });
  serve
      ->add_option("--default-line", parsed->DefaultLine,
                   "line label when neither kalmir.conf nor --line names one (the instance "
                   "of kalmir@.service)")
      ->type_name("LABEL");
  serve->callback([parsed, &run] {
    run = [parsed] {
      if (!EnterDataFolder(parsed->Dir)) return platform::kExitFileMissing;
      TServiceOptions options;
      options.DefaultLine = parsed->DefaultLine;
      options.Device = parsed->Port;
      options.Verbose = parsed->Verbose;
      options.Overrides = parsed->Overrides;
      return RunService(options);
    };
  });

  AddStatusCommand(kalmir, parsed, run);
  AddCollectCommand(kalmir, run);

  CLI::App* setup =
      kalmir.add_subcommand("setup", "write a fresh data folder DIR (as kalmir-setup)");
  setup->footer(kSetupExitCodes);
  setup->add_flag("--repair", parsed->Repair, "repair the files of an existing folder");
  setup->add_option("--help-file", parsed->HelpFile, "the help file to copy")->type_name("PATH");
  setup->add_option("DIR", parsed->SetupFolder, "the data folder")->required();
  setup->callback([parsed, &run] {
    run = [parsed] {
      TSetupOptions options;
      options.Folder = parsed->SetupFolder;
      options.Repair = parsed->Repair;
      options.HelpFileRequired = !parsed->HelpFile.empty();
      options.HelpFile =
          options.HelpFileRequired ? parsed->HelpFile : platform::SharedFile("KALMIR.HLP");
      return SetUpFolder(options, std::cout, std::cerr);
    };
  });

  kalmir.callback([parsed, &run] {
    if (run) return;
    run = [parsed] {
      if (!EnterDataFolder(parsed->Dir)) return platform::kExitFileMissing;
      return RunTerminalProgram(TTerminalOptions{parsed->Port});
    };
  });
}

int RunCommandLine(CLI::App& kalmir, int argc, char** argv, std::function<int()>& run) {
  // The version is answered alone: anything beside it is a mistake the parser would pass by
  // (it answers at the flag and never looks further).
  for (int i = 1; i < argc && argc > 2; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--version" || arg == "-V") {
      std::cerr << "kalmir: " << arg << " takes no other arguments\n"
                << "Try 'kalmir --help' for usage.\n";
      return platform::kExitUsage;
    }
  }
  try {
    kalmir.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return kalmir.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForAllHelp& e) {
    return kalmir.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForVersion& e) {
    return kalmir.exit(e, std::cout, std::cerr);
  } catch (const CLI::ParseError& e) {
    std::cerr << "kalmir: " << e.what() << "\nTry 'kalmir --help' for usage.\n";
    return platform::kExitUsage;
  }
  return run ? run() : platform::kExitNormal;
}

}  // namespace kalmir
