// GloamviewQuicksave.cpp: the quick-save file and the application context's
// members that save and restore its values.
#include "demo/GloamviewQuicksave.h"

#include "demo/Gloamview.h"
#include "demo/GloamviewContext.h"

#include "application/ReplacingFileStream.h"

#include "framework/Constant.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <system_error>

namespace {

// The constant bound at the binding, when its context is past
// ORVCS_CREATED and its component is a CConstant<V>; otherwise null.
template <class V>
CConstant<V> *BoundConstant(const CContext *context,
                            const CContextBinding &binding) {
  // A dynamic_cast of a null pointer gives null, so a missing component and one of another class
  // end alike, and callers need a single test.
  return dynamic_cast<CConstant<V> *>(binding.GetBoundComponent(context));
}

// The text after "The exception is:\n": the cause chain of the engine's
// errors, the message of any other.
std::string DescribeFailure(const std::exception &exception) {
  // Callers hold the error as a plain std::exception, so its class is found at run time; only the
  // engine's own class carries a chain of causes.
  if (const auto *causal = dynamic_cast<const CCausalException *>(&exception))
    return causal->FormatCauses();
  return exception.what();
}

} // namespace

// The order of the writes is the file format: a text archive stores the values without the names
// given to make_nvp, so ReadQuicksave must read the same types in the same order.
void WriteQuicksave(std::ostream &stream,
                    const SGloamviewQuicksave &quicksave) {
  using boost::serialization::make_nvp;
  {
    // The inner block ends the archive's life before the stream is tested; a test inside it would
    // miss a failure of the text written on closing. The flags 0 keep the archive header, and the
    // reader passes 0 as well.
    boost::archive::polymorphic_text_oarchive output(stream, 0);
    boost::archive::polymorphic_oarchive &archive = output;
    archive << make_nvp("Yaw", quicksave.Yaw);
    archive << make_nvp("Pitch", quicksave.Pitch);
    archive << make_nvp("Roll", quicksave.Roll);
    archive << make_nvp("Position", quicksave.Position);
    archive << make_nvp("DirectionalLightDirection",
                        quicksave.DirectionalLightDirection);
    archive << make_nvp("SpotLightPosition", quicksave.SpotLightPosition);
    archive << make_nvp("SpotLightDirection", quicksave.SpotLightDirection);
    // A value appended after this one needs its counterpart at the end of ReadQuicksave; files
    // saved earlier would then end too soon and be refused.
    archive << make_nvp("Time", quicksave.Time);
  }
  // The archive ends its text when it closes.
  if (!stream)
    throw boost::archive::archive_exception(
        boost::archive::archive_exception::output_stream_error);
}

SGloamviewQuicksave ReadQuicksave(std::istream &stream) {
  using boost::serialization::make_nvp;
  // Filled step by step but local, so an exception from any read discards the partly filled
  // record.
  SGloamviewQuicksave quicksave;
  CTextInputArchive input(stream, 0);
  boost::archive::polymorphic_iarchive &archive = input;
  archive >> make_nvp("Yaw", quicksave.Yaw);
  archive >> make_nvp("Pitch", quicksave.Pitch);
  archive >> make_nvp("Roll", quicksave.Roll);
  archive >> make_nvp("Position", quicksave.Position);
  archive >> make_nvp("DirectionalLightDirection",
                      quicksave.DirectionalLightDirection);
  archive >> make_nvp("SpotLightPosition", quicksave.SpotLightPosition);
  archive >> make_nvp("SpotLightDirection", quicksave.SpotLightDirection);
  archive >> make_nvp("Time", quicksave.Time);
  return quicksave;
}

// Gathers the camera from the context's own members and the lights and time from the constants
// bound through the static table, then hands the finished record to WriteQuicksave, whose
// exceptions pass through to the caller.
void CGloamviewContext::SaveQuicksave(std::ostream &stream) {
  const CGloamview::CGloamviewTable &table =
      CGloamview::GetStaticBindingTable();
  SGloamviewQuicksave quicksave;
  quicksave.Yaw = m_fYaw;
  quicksave.Pitch = m_fPitch;
  quicksave.Roll = m_fRoll;
  quicksave.Position =
      C3DVector(m_aPosition[0], m_aPosition[1], m_aPosition[2]);
  // An unbound light keeps the zeros of the record.
  using CLightConstant = CConstant<CVectorValue<3, 4>>;
  if (const CLightConstant *direction = BoundConstant<CVectorValue<3, 4>>(
          this, table.DirectionalLightDirection))
    quicksave.DirectionalLightDirection = direction->GetCurrentValue();
  if (const CLightConstant *position =
          BoundConstant<CVectorValue<3, 4>>(this, table.SpotLightPosition))
    quicksave.SpotLightPosition = position->GetCurrentValue();
  if (const CLightConstant *direction =
          BoundConstant<CVectorValue<3, 4>>(this, table.SpotLightDirection))
    quicksave.SpotLightDirection = direction->GetCurrentValue();
  // Like the lights, a time that is not bound leaves the record's default, so the file holds all
  // eight values either way.
  if (const auto *time = BoundConstant<CScalarValue<4>>(this, table.Time))
    quicksave.Time = time->GetCurrentValue();
  WriteQuicksave(stream, quicksave);
}

void CGloamviewContext::LoadQuicksave(std::istream &stream) {
  // Everything is read before anything changes.
  const SGloamviewQuicksave quicksave = ReadQuicksave(stream);
  const CGloamview::CGloamviewTable &table =
      CGloamview::GetStaticBindingTable();
  m_fYaw = quicksave.Yaw;
  m_fPitch = quicksave.Pitch;
  m_fRoll = quicksave.Roll;
  m_aPosition = {quicksave.Position.x, quicksave.Position.y,
                 quicksave.Position.z};
  // A constant that is not bound is skipped: its value from the file is dropped, and the others
  // are still restored.
  if (auto *direction = BoundConstant<CVectorValue<3, 4>>(
          this, table.DirectionalLightDirection))
    direction->SetValue(quicksave.DirectionalLightDirection);
  if (auto *position =
          BoundConstant<CVectorValue<3, 4>>(this, table.SpotLightPosition))
    position->SetValue(quicksave.SpotLightPosition);
  if (auto *direction =
          BoundConstant<CVectorValue<3, 4>>(this, table.SpotLightDirection))
    direction->SetValue(quicksave.SpotLightDirection);
  if (auto *time = BoundConstant<CScalarValue<4>>(this, table.Time))
    time->SetValue(quicksave.Time);
}

void CGloamviewContext::StoreQuicksaveFile() {
  // The new file replaces the old one only once it is complete, so a
  // failed save keeps the previous quick save; the message names the
  // system's reason (a full disk, a read-only folder).
  const std::filesystem::path target(kQuicksaveFile);
  // The += appends to the name without a separator, giving "Output/Quicksave.txt.new" beside the
  // target; /= would name a file below it.
  std::filesystem::path temporary = target;
  temporary += ".new";
  try {
    // Declared outside the inner try, so that the system_error handler covers only the opening
    // while the stream lives on for the save and the commit.
    std::unique_ptr<CReplacingFileStream> stream;
    try {
      stream = std::make_unique<CReplacingFileStream>(target, temporary);
    } catch (const std::system_error &error) {
      throw CCausalException("The file \"" + temporary.string() +
                                 "\" could not be opened for writing.",
                             error.code().message() + ".");
    }
    try {
      // If writing fails and the stream knows an error, the archive's exception is dropped, so
      // that control reaches Commit; an archive error without a stream error goes on to the outer
      // handler.
      SaveQuicksave(*stream);
    } catch (const boost::archive::archive_exception &) {
      // A failed write is told with its reason below.
      if (!stream->GetError())
        throw;
    }
    // The result is an error code, not an exception; it is turned into one here so that opening,
    // writing and replacing all report through the same handler.
    const std::error_code error = stream->Commit();
    if (error)
      throw CCausalException("The file \"" + target.string() +
                                 "\" could not be written.",
                             error.message() + ".");
  } catch (const std::exception &exception) {
    // Failures end as a warning, and the caller goes on. The stream has already been destroyed by
    // unwinding at this point.
    GetLogger().LogWarning(
        "Failed to store the quick save. The exception is:\n" +
        DescribeFailure(exception));
  }
}

namespace {

// Where reading a quick save stopped: the file, the byte and the line.
std::string DescribeQuicksaveStop(std::istream &stream,
                                  const std::string &path) {
  // The failed read may have left fail or end-of-file bits, with which tellg would return -1
  // instead of the position.
  stream.clear();
  const std::streamoff stop = stream.tellg();
  if (stop < 0)
    return "The quick save \"" + path + "\" could not be read.";
  // Counts the lines up to the place where reading stopped.
  std::ifstream again(path, std::ios::binary);
  std::size_t line = 1;
  char c = 0;
  for (std::streamoff i = 0; i < stop && again.get(c); ++i)
    line += c == '\n' ? 1 : 0;
  return FormatString(true,
                      "The quick save \"%s\" is damaged: reading stopped at "
                      "byte %lld (line %zu).",
                      path.c_str(), static_cast<long long>(stop), line);
}

} // namespace

void CGloamviewContext::LoadQuicksaveFile() {
  try {
    // Opened outside the inner try, because its handler still asks this stream where reading
    // stopped.
    std::ifstream stream(kQuicksaveFile, std::ios::binary);
    if (!stream)
      throw CCausalException(std::string("The file \"") + kQuicksaveFile +
                                 "\" could not be opened for reading.",
                             "");
    try {
      LoadQuicksave(stream);
    } catch (const std::exception &exception) {
      // Puts the place of the damage first and the original error's text below it as the cause, so
      // the log shows both.
      throw CCausalException(DescribeQuicksaveStop(stream, kQuicksaveFile),
                             DescribeFailure(exception));
    }
  } catch (const std::exception &exception) {
    GetLogger().LogWarning(
        "Failed to load the quick save. The exception is:\n" +
        DescribeFailure(exception));
  }
}
