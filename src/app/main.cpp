// Program entry: the application, the main window, and the document named on the command line.
#include "app/uVelnorApplication.h"

int main(int argc, char** argv) { return velnor::RunVelnor(argc, argv); }
