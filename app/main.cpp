#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "RunLoop.h"

// Until the shell arrives: run the main loop; headless, read commands from standard input.
int main(int argc, char** argv) {
    auto& loop = platform::RunLoop::main();
    std::thread([&loop] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "quit") break;
            std::cout << "error: unknown command: " << line << std::endl;
        }
        loop.post([&loop] { loop.stop(); });
    }).detach();
    loop.run();
    return 0;
}
