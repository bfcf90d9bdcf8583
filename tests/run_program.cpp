#include "run_program.h"

Launch launch_in(const std::filesystem::path& directory, std::vector<std::string> arguments,
                 std::string typed) {
    Launch launch;
    launch.arguments = std::move(arguments);
    launch.standard_input = std::move(typed);
    launch.directory = directory;
    return launch;
}
