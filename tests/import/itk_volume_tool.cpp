// ITK as the field's own writer and reader of NRRD and MetaImage geometry, for the import's
// checks. "write" makes a file of 16-bit signed values from raw little-endian samples with
// the given spacing, origin and axis directions; "points" prints, for every voxel in file
// order, where ITK's reader puts its centre (TransformIndexToPhysicalPoint, LPS mm, 0 for a
// missing third coordinate) and its value.
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkMetaImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

template <unsigned D>
int write(char** argv)
{
    // argv: IN OUT sizes[D] spacing[D] origin[D] axis directions[D][D]
    using image_type = itk::Image<short, D>;
    auto image = image_type::New();
    typename image_type::SizeType size;
    typename image_type::SpacingType spacing;
    typename image_type::PointType origin;
    typename image_type::DirectionType direction;
    int a = 2;
    for (unsigned k = 0; k < D; ++k)
        size[k] = std::strtoul(argv[a++], nullptr, 10);
    for (unsigned k = 0; k < D; ++k)
        spacing[k] = std::atof(argv[a++]);
    for (unsigned k = 0; k < D; ++k)
        origin[k] = std::atof(argv[a++]);
    for (unsigned axis = 0; axis < D; ++axis)
        for (unsigned r = 0; r < D; ++r)
            direction[r][axis] = std::atof(argv[a++]);
    image->SetRegions(size);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->Allocate();
    std::ifstream in(argv[0], std::ios::binary);
    std::vector<short> values(image->GetPixelContainer()->Size());
    in.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * sizeof(short)));
    if (!in)
        return 1;
    std::copy(values.begin(), values.end(), image->GetBufferPointer());
    auto writer = itk::ImageFileWriter<image_type>::New();
    writer->SetFileName(argv[1]);
    writer->SetInput(image);
    writer->Update();
    return 0;
}

template <unsigned D>
int points(const char* file)
{
    using image_type = itk::Image<double, D>;
    auto reader = itk::ImageFileReader<image_type>::New();
    reader->SetFileName(file);
    reader->Update();
    const image_type* image = reader->GetOutput();
    itk::ImageRegionConstIteratorWithIndex<image_type> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it) {
        typename image_type::PointType p;
        image->TransformIndexToPhysicalPoint(it.GetIndex(), p);
        double xyz[3] = {0, 0, 0};
        for (unsigned k = 0; k < D; ++k)
            xyz[k] = p[k];
        std::printf("%.9g %.9g %.9g %.17g\n", xyz[0], xyz[1], xyz[2], it.Get());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    itk::NrrdImageIOFactory::RegisterOneFactory();
    itk::MetaImageIOFactory::RegisterOneFactory();
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "write" && argc == 2 + 1 + 2 + 2 * 3 + 4)
            return write<2>(argv + 3);
        if (mode == "write" && argc == 2 + 1 + 2 + 3 * 3 + 9)
            return write<3>(argv + 3);
        if (mode == "points" && argc == 3) {
            auto io = itk::ImageIOFactory::CreateImageIO(argv[2], itk::ImageIOFactory::IOFileModeEnum::ReadMode);
            if (!io)
                return 1;
            io->SetFileName(argv[2]);
            io->ReadImageInformation();
            return io->GetNumberOfDimensions() == 2 ? points<2>(argv[2]) : points<3>(argv[2]);
        }
    } catch (const itk::ExceptionObject& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: itk_volume_tool write 2|3 IN OUT sizes spacing origin directions | points FILE\n");
    return 2;
}
