#include "gui/shell/application.h"

int main(int argc, char **argv)
{
    return veldrin::gui::runApplication(argc, argv);
}
