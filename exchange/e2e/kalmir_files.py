"""The data files of a KALMIR folder as the end-to-end tests and the example picture write
them: call records of 22 bytes and phone book records of 48, each field a length byte and
its cp866 characters, and a made-up call log with the shape of a real one."""

import random
import struct

CALL_FIELDS = ((7, 'number'), (1, 'category'), (5, 'date'), (5, 'time'))


def field(text, capacity):
    data = text.encode('cp866')[:capacity]
    return bytes([len(data)]) + data.ljust(capacity, b'\0')


def call_record(number, category, date, time):
    return field(number, 7) + field(category, 1) + field(date, 5) + field(time, 5)


def book_record(phone, comment):
    return field(phone, 7) + field(comment, 39)


def write_log(path, calls):
    """KALMIR.OPS: the two empty leading records, then calls as (number, category, date, time)."""
    with open(path, 'wb') as f:
        f.write(bytes(44))
        for c in calls:
            f.write(call_record(*c))


def write_book(path, entries):
    """The phone book: the two leading entries of a fresh folder, then (phone, comment)."""
    with open(path, 'wb') as f:
        f.write(book_record('', '') + book_record(' ', ''))
        for phone, comment in sorted(entries, key=lambda e: e[0].encode('cp866')):
            f.write(book_record(phone, comment))


def stored_date(day, month):
    return '%02d.%2d' % (day, month)


def stored_time(hour, minute):
    return '%2d:%02d' % (hour, minute)


def sample_log(calls=1500, seed=16):
    """A year of a household's calls: a few people call often, office hours and evenings are
    busy, the weekend quieter, and now and then the unit makes out a number only in part or
    not at all. Returns (calls, book entries)."""
    rnd = random.Random(seed)
    people = [('4951230', 'Мама'), ('5551234', 'Петров, Пётр'), ('7771111', 'Работа'),
              ('3334455', 'Иванова Ольга'), ('2223344', 'Сервис "Окна"'), ('6667788', 'Дача')]
    weights = [30, 18, 14, 9, 5, 4]
    hours = [0, 0, 0, 0, 0, 0, 1, 2, 5, 7, 8, 8, 7, 6, 7, 8, 9, 10, 12, 12, 9, 6, 3, 1]
    out = []
    for _ in range(calls):
        r = rnd.random()
        if r < 0.05:
            number = '-------'
        elif r < 0.12:
            digits = list('%07d' % rnd.randrange(10 ** 7))
            for k in rnd.sample(range(7), rnd.randint(1, 3)):
                digits[k] = '-'
            number = ''.join(digits)
        elif r < 0.55:
            number = rnd.choices(people, weights)[0][0]
        else:
            number = '%07d' % rnd.randrange(10 ** 7)
        month = rnd.randint(1, 12)
        day = rnd.randint(1, 28)
        hour = rnd.choices(range(24), hours)[0]
        out.append((number, rnd.choice('1111112'), stored_date(day, month),
                    stored_time(hour, rnd.randrange(60))))
    return out, people


if __name__ == '__main__':
    # python3 kalmir_files.py FOLDER: the sample log and its book into a data folder made by
    # kalmir-setup, for example for the README's picture (kalmir stats --plot).
    import os
    import sys
    if len(sys.argv) != 2:
        sys.exit('usage: kalmir_files.py FOLDER')
    sample, book = sample_log()
    write_log(os.path.join(sys.argv[1], 'KALMIR.OPS'), sample)
    write_book(os.path.join(sys.argv[1], 'KALMIR.BOO'), book)
