/*
 * A gtest fixture that gives each test its own folder: SetUp creates it with mkdtemp under the
 * system temporary directory and stores it in `dir`, and TearDown removes it with everything in
 * it. Two static helpers write and read whole files as raw bytes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

// A fresh folder under the temporary directory for one test, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrevallis-presets.XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so `pattern` holds the created folder's path
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    static void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << file;
    }
    static std::string readBytes(const std::filesystem::path& file) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        // A file whose size cannot be read gives an empty string instead of an error.
        std::string bytes(ec ? 0 : size, '\0');
        std::ifstream in(file, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    std::filesystem::path dir;
};
