#include "shell/Kalvorin.h"

int main(int argc, char** argv) {
    TKalvorin application(argc, argv);
    return application.Run();
}
