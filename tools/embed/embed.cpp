// Turns resource files into a C++ source holding them as byte arrays and a
// table of them by name and type.
//
// embed OUTPUT.cpp (NAME TYPE SKIP FILE)...
//   TYPE is a name ("WAV") or =N for a numbered type (=2 for bitmaps);
//   SKIP is the number of leading file bytes that are not part of the
//   resource (14 for the file header of a bitmap file).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: embed OUTPUT.cpp (NAME TYPE SKIP FILE)...\n");
        return 2;
    }
    std::string text = "// Generated from the files in resources/; do not edit.\n"
                       "#include \"platform/soft/resources.h\"\n\nnamespace plat {\n\n";
    std::string table;
    int count = 0;
    for (int i = 2; i + 3 < argc; i += 4) {
        std::string name = argv[i], type = argv[i + 1], file = argv[i + 3];
        unsigned long skip = std::stoul(argv[i + 2]);
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "embed: cannot read %s\n", file.c_str());
            return 1;
        }
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        if (bytes.size() < skip) {
            std::fprintf(stderr, "embed: %s is shorter than %lu bytes\n", file.c_str(), skip);
            return 1;
        }
        std::string array = "resource" + std::to_string(count);
        text += "alignas(4) static const uint8_t " + array + "[] = {";
        for (size_t k = skip; k < bytes.size(); ++k) {
            if ((k - skip) % 24 == 0) text += "\n";
            text += std::to_string(bytes[k]) + ",";
        }
        if (bytes.size() == skip) text += "0";
        text += "\n};\n\n";
        std::string typeExpr = type[0] == '=' ? "makeIntResource(" + type.substr(1) + ")"
                                              : "\"" + type + "\"";
        table += "    {\"" + name + "\", " + typeExpr + ", " + array + ", " +
                 std::to_string(bytes.size() - skip) + "u},\n";
        ++count;
    }
    text += "extern const ResourceRecord compiledResources[];\n"
            "extern const size_t compiledResourceCount;\n\n"
            "const ResourceRecord compiledResources[] = {\n" + table +
            "    {nullptr, nullptr, nullptr, 0u},\n};\n"
            "const size_t compiledResourceCount = " + std::to_string(count) + ";\n\n"
            "}  // namespace plat\n";
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    return out ? 0 : 1;
}
