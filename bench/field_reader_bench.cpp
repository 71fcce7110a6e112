// The field reader on the POSIX machine against a bare loop of 512-byte
// block reads over the same files: a megabyte of short fields, and a
// megabyte of fields of the longest length a field may have. And what a
// run reads: its configuration and a sender list of 500 entries, opened,
// read and closed.
//
// The files (S and L with a number from the clock) go to C:\TMP, which is the host's /tmp when
// DOSDRIVES is unset (drive C the host's root).
#include "failure/failure.h"
#include "host/open_file_table.h"
#include "host/posix_machine.h"
#include "input/field_reader.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

namespace {

using namespace tolvane;

struct BenchFile {
    std::string path;
    std::string bytes;
    int fields = 0;
};

struct Bench {
    std::unique_ptr<host::PosixMachine> machine;
    BenchFile shortFields;
    BenchFile longFields;
    BenchFile config;
    BenchFile senders;
    std::string error;
};

bool writeThroughMachine(host::Machine& machine, const BenchFile& file) {
    host::Handle handle = -1;
    if (machine.create(file.path, handle) != host::DosError::none) return false;
    std::size_t written = 0;
    const bool ok = machine.write(handle, file.bytes, written) == host::DosError::none &&
                    written == file.bytes.size();
    return machine.close(handle) == host::DosError::none && ok;
}

// Lines of a few short values, as a sender list or a configuration holds
// them: some quoted, some with blanks to trim.
BenchFile makeShortFields(std::string path) {
    BenchFile file{std::move(path), {}, 0};
    const std::array<std::string, 4> lines = {"FAX00001.FAX,5551234,ACME CORP 01\r\n",
                                              "  +1 555 0100  ,\"QUOTED, VALUE \",X\r\n",
                                              "EOF-NOT,station identifier,12345678\r\n", "\r\n"};
    const std::array<int, 4> fieldsOf = {3, 3, 3, 1};
    for (std::size_t i = 0; file.bytes.size() < (1u << 20); i = (i + 1) % lines.size()) {
        file.bytes += lines[i];
        file.fields += fieldsOf[i];
    }
    return file;
}

BenchFile makeLongFields(std::string path) {
    BenchFile file{std::move(path), {}, 0};
    const std::string field(input::maxFieldBytes, 'x');
    while (file.bytes.size() < (1u << 20)) {
        file.bytes += field + "\r\n";
        ++file.fields;
    }
    return file;
}

// The ten values of a station's TOLVANE.CFG, one a line.
BenchFile makeConfig(std::string path) {
    return {std::move(path),
            "TOLVANE station\r\n1\r\nC:\\FAX\\NEWFAX.DAT\r\nC:\\STATION\\SENDERS.LST\r\n"
            "C:\\STATION\\TOLVANE.LOG\r\n5551234\r\nunused\r\nC:\\FAX\r\n07:00:00\r\nY\r\n",
            10};
}

// A full sender list: 500 identifiers, then EOF.
BenchFile makeSenders(std::string path) {
    BenchFile file{std::move(path), {}, 501};
    for (int i = 0; i < 500; ++i)
        file.bytes += "+1 555 " + std::to_string(1000 + i) + "\r\n";
    file.bytes += "EOF\r\n";
    return file;
}

std::unique_ptr<Bench> instance;

Bench& bench() {
    if (!instance) {
        instance = std::make_unique<Bench>();
        Bench* b = instance.get();
        b->machine = host::PosixMachine::create(b->error);
        if (!b->machine) return *instance;
        // Names of this run's own (from the clock), so that runs side by
        // side keep apart.
        const host::DateTime now = b->machine->now();
        const std::string tag =
            std::to_string((now.minute * 60 + now.second) * 100 + now.hundredths);
        b->shortFields = makeShortFields("C:\\TMP\\S" + tag + ".TXT");
        b->longFields = makeLongFields("C:\\TMP\\L" + tag + ".TXT");
        b->config = makeConfig("C:\\TMP\\C" + tag + ".CFG");
        b->senders = makeSenders("C:\\TMP\\D" + tag + ".LST");
        if (!writeThroughMachine(*b->machine, b->shortFields) ||
            !writeThroughMachine(*b->machine, b->longFields) ||
            !writeThroughMachine(*b->machine, b->config) ||
            !writeThroughMachine(*b->machine, b->senders)) {
            b->error = "cannot write the files to C:\\TMP (is DOSDRIVES unset?)";
            b->machine.reset();
        }
    }
    return *instance;
}

void removeFiles() {
    if (!instance || !instance->machine) return;
    instance->machine->remove(instance->shortFields.path);
    instance->machine->remove(instance->longFields.path);
    instance->machine->remove(instance->config.path);
    instance->machine->remove(instance->senders.path);
}

// Each field as a text of its own (readField), or seen in place (nextField).
enum class Taken { asText, inPlace };

void readFields(benchmark::State& state, const BenchFile Bench::*which, Taken taken) {
    Bench& b = bench();
    if (!b.machine) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const BenchFile& file = b.*which;
    host::OpenFileTable files;
    std::size_t total = 0;
    try {
        for (auto _ : state) {
            input::FieldReader reader(*b.machine, files);
            reader.openPlain(file.path);
            if (taken == Taken::asText) {
                for (int i = 0; i < file.fields; ++i) {
                    std::string value = reader.readField();
                    total += value.size();
                    benchmark::DoNotOptimize(value.data());
                }
            } else {
                for (int i = 0; i < file.fields; ++i) {
                    const std::string_view value = reader.nextField();
                    total += value.size();
                    benchmark::DoNotOptimize(value.data());
                }
            }
            reader.close();
        }
    } catch (const failure::Failure& raised) {
        state.SkipWithError(std::string(failure::name(raised.kind)).c_str());
        return;
    }
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes.size()));
}

void readBlocks(benchmark::State& state, const BenchFile Bench::*which) {
    Bench& b = bench();
    if (!b.machine) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const BenchFile& file = b.*which;
    std::array<char, 512> block{};
    std::size_t total = 0;
    for (auto _ : state) {
        host::Handle handle = -1;
        if (b.machine->open(file.path, host::Access::read, host::Sharing::compatibility, handle) !=
            host::DosError::none) {
            state.SkipWithError("open refused");
            return;
        }
        std::size_t count = 0;
        do {
            if (b.machine->read(handle, block, count) != host::DosError::none) {
                state.SkipWithError("read refused");
                return;
            }
            total += count;
            benchmark::DoNotOptimize(block.data());
        } while (count != 0);
        b.machine->close(handle);
    }
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes.size()));
}

void BM_ShortFields_Reader(benchmark::State& state) {
    readFields(state, &Bench::shortFields, Taken::inPlace);
}
void BM_ShortFields_ReaderTexts(benchmark::State& state) {
    readFields(state, &Bench::shortFields, Taken::asText);
}
void BM_ShortFields_BareBlocks(benchmark::State& state) {
    readBlocks(state, &Bench::shortFields);
}
void BM_LongFields_Reader(benchmark::State& state) {
    readFields(state, &Bench::longFields, Taken::inPlace);
}
void BM_LongFields_ReaderTexts(benchmark::State& state) {
    readFields(state, &Bench::longFields, Taken::asText);
}
void BM_LongFields_BareBlocks(benchmark::State& state) {
    readBlocks(state, &Bench::longFields);
}

// What a run reads of its station: the ten values of its configuration
// as texts, and every entry of a full sender list in place.
void BM_StationRead(benchmark::State& state) {
    Bench& b = bench();
    if (!b.machine) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    host::OpenFileTable files;
    std::size_t total = 0;
    try {
        for (auto _ : state) {
            input::FieldReader config(*b.machine, files);
            config.openPlain(b.config.path);
            for (const std::string& value : config.readFields(b.config.fields))
                total += value.size();
            config.close();
            input::FieldReader senders(*b.machine, files);
            senders.openPlain(b.senders.path);
            for (int i = 0; i < b.senders.fields; ++i)
                total += senders.nextField().size();
            senders.close();
        }
    } catch (const failure::Failure& raised) {
        state.SkipWithError(std::string(failure::name(raised.kind)).c_str());
        return;
    }
    benchmark::DoNotOptimize(total);
}

BENCHMARK(BM_StationRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortFields_Reader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortFields_ReaderTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortFields_BareBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongFields_Reader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongFields_ReaderTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongFields_BareBlocks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeFiles();
    return 0;
}
