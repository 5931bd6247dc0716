#pragma once
// Writes small DICOM files for tests: chosen byte order and value representation form, any
// elements in any order, Pixel Data of defined length or as encapsulated fragments.
#include <cstdint>
#include <string>
#include <vector>

enum class dicom_syntax { implicit_little, explicit_little, explicit_big };

class dicom_builder {
public:
    explicit dicom_builder(dicom_syntax syntax = dicom_syntax::explicit_little, bool preamble = true);

    dicom_builder& text(std::uint16_t group, std::uint16_t element, const char* vr, const std::string& value);
    dicom_builder& us(std::uint16_t group, std::uint16_t element, std::uint16_t value);
    // Any element with raw value bytes (written as given).
    dicom_builder& raw(std::uint16_t group, std::uint16_t element, const char* vr, const std::vector<std::uint8_t>& value);
    // Bytes appended as they are (hand-made sequences and broken elements).
    dicom_builder& bytes(const std::vector<std::uint8_t>& data);
    // The usual image elements.
    dicom_builder& image(int rows, int columns, int bits, int samples = 1, bool is_signed = false);
    dicom_builder& pixels8(const std::vector<std::uint8_t>& values);
    dicom_builder& pixels16(const std::vector<std::uint16_t>& values);
    // Encapsulated Pixel Data: offset table entries, then the fragments.
    dicom_builder& fragments(const std::vector<std::vector<std::uint8_t>>& items,
                             const std::vector<std::uint32_t>& offsets = {});

    // Element header in this file's form (for hand-made content).
    std::vector<std::uint8_t> header(std::uint16_t group, std::uint16_t element, const char* vr,
                                     std::uint32_t length) const;
    std::vector<std::uint8_t> item(std::uint16_t group, std::uint16_t element, std::uint32_t length) const;

    const std::vector<std::uint8_t>& data() const { return data_; }
    void save(const std::string& path) const;

private:
    void put16(std::vector<std::uint8_t>& out, std::uint16_t v, bool big) const;
    void put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool big) const;
    bool big_for(std::uint16_t group) const { return group != 2 && syntax_ == dicom_syntax::explicit_big; }

    dicom_syntax syntax_;
    std::vector<std::uint8_t> data_;
};

// Interleaved 8-bit samples to an RLE fragment of one segment per sample (literal runs and
// repeat runs mixed).
std::vector<std::uint8_t> rle_encode(const std::vector<std::uint8_t>& pixels, int samples);
