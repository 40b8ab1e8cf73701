#include "core/address/zip_database.h"
#include "gui/shell/application.h"

int main(int argc, char **argv)
{
    veldrin::installZipDatabaseMaker(veldrin::address::zipDatabaseMaker());
    return veldrin::gui::runApplication(argc, argv);
}
