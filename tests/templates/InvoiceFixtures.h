// Invoices written for the schema tests. "{{V}}" stands for the version under test;
// "{{5.3|...}}" keeps its text only from that version on, "{{!5.3|...}}" only before it.
#pragma once

namespace velnor::fixtures {

// A structurally complete invoice with nearly every optional element, foreign currency,
// two lines, deposits, two payments and enveloped signatures.
inline const char* const kFullInvoice = R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="http://isdoc.cz/namespace/invoice" xmlns:ds="http://www.w3.org/2000/09/xmldsig#" version="{{V}}">
  <DocumentType>2</DocumentType>
  <TargetConsolidator>KONS-1</TargetConsolidator>
  <ClientOnTargetConsolidator>KLIENT-7</ClientOnTargetConsolidator>
  <ID>DOB-2011-0042</ID>
  <UUID>{{5.3|9f3a1c20-5b7e-4d11-a2c4-0e8d6b3f7a91}}{{!5.3|9F3A1C20-5B7E-4D11-A2C4-0E8D6B3F7A91}}</UUID>
  {{5.2|<IssuingSystem>Fakturace 3.1</IssuingSystem>}}
  <IssueDate>2011-03-01</IssueDate>
  <TaxPointDate>2011-02-28</TaxPointDate>
  {{5.3|<VATApplicable>true</VATApplicable>
  <ElectronicPossibilityAgreementReference languageID="cs">Smlouva 12/2010</ElectronicPossibilityAgreementReference>}}
  <Note languageID="cs">Oprava ceny</Note>
  <OrderReferences>
    <OrderReference>
      <SalesOrderID>OP-77</SalesOrderID>
      <ExternalOrderID>OV-2011-3</ExternalOrderID>
      <IssueDate>2011-01-20</IssueDate>
      {{5.3|<UUID>0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D</UUID>}}
    </OrderReference>
  </OrderReferences>
  <DeliveryNoteReferences>
    <DeliveryNoteReference>
      <ID>DL-512</ID>
      <IssueDate>2011-02-25</IssueDate>
    </DeliveryNoteReference>
  </DeliveryNoteReferences>
  <LocalCurrencyCode>CZK</LocalCurrencyCode>
  <ForeignCurrencyCode>EUR</ForeignCurrencyCode>
  <CurrRate>24.35</CurrRate>
  <RefCurrRate>1</RefCurrRate>
  {{!5.3|<OriginalDocumentReference>
    <ID>FV-2011-0007</ID>
    <IssueDate>2011-01-31</IssueDate>
    <UUID>3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F</UUID>
  </OriginalDocumentReference>}}
  {{5.3|<OriginalDocumentReferences>
    <OriginalDocumentReference>
      <ID>FV-2011-0007</ID>
      <IssueDate>2011-01-31</IssueDate>
    </OriginalDocumentReference>
    <OriginalDocumentReference>
      <ID>FV-2011-0008</ID>
      <IssueDate>2011-02-01</IssueDate>
      <UUID>3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F</UUID>
    </OriginalDocumentReference>
  </OriginalDocumentReferences>}}
  <SupplementsList>
    <Supplement preview="true">
      <Filename>nahled.pdf</Filename>
      <DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/>
      <DigestValue>hV3bX2k9Lq0=</DigestValue>
    </Supplement>
  </SupplementsList>
  <Extensions>
    <x:Shipment xmlns:x="urn:example:shipping"><x:Parcel weight="2.5">P-1</x:Parcel></x:Shipment>
  </Extensions>
  <AccountingSupplierParty>
    <Party>
      <PartyIdentification>
        <UserID>D-1</UserID>
        <CatalogFirmIdentification>8594000000019</CatalogFirmIdentification>
        <ID>12345678</ID>
      </PartyIdentification>
      <PartyName><Name>Dodavatel s.r.o.</Name></PartyName>
      <PostalAddress>
        <StreetName>Dlouhá</StreetName>
        <BuildingNumber>12</BuildingNumber>
        <CityName>Praha</CityName>
        <PostalZone>11000</PostalZone>
        <Country><IdentificationCode>CZ</IdentificationCode><Name>Česká republika</Name></Country>
      </PostalAddress>
      <PartyTaxScheme><CompanyID>CZ12345678</CompanyID><TaxScheme>VAT</TaxScheme></PartyTaxScheme>
      <RegisterIdentification>
        <RegisterKeptAt>Městský soud v Praze</RegisterKeptAt>
        <RegisterFileRef>C 1234</RegisterFileRef>
        <RegisterDate>2001-05-02</RegisterDate>
      </RegisterIdentification>
      <Contact><Name>Jana Nová</Name><Telephone>+420 222 111 000</Telephone><ElectronicMail>fakturace@example.cz</ElectronicMail></Contact>
    </Party>
  </AccountingSupplierParty>
  <SellerSupplierParty>
    <Party>
      <PartyIdentification><UserID>P-2</UserID><CatalogFirmIdentification>0</CatalogFirmIdentification><ID>12345678</ID></PartyIdentification>
      <PartyName><Name>Dodavatel, pobočka Brno</Name></PartyName>
      <PostalAddress><StreetName>Krátká</StreetName><BuildingNumber>3a</BuildingNumber><CityName>Brno</CityName><PostalZone>60200</PostalZone><Country><IdentificationCode>CZ</IdentificationCode><Name>Česko</Name></Country></PostalAddress>
      {{5.3|<RegisterIdentification><Preformatted>Krajský soud v Brně, C 99</Preformatted></RegisterIdentification>}}
    </Party>
  </SellerSupplierParty>
  <AccountingCustomerParty>
    <Party>
      <PartyIdentification><UserID>O-9</UserID><CatalogFirmIdentification>0</CatalogFirmIdentification><ID>87654321</ID></PartyIdentification>
      <PartyName><Name>Odběratel a.s.</Name></PartyName>
      <PostalAddress><StreetName>Hlavní</StreetName><BuildingNumber>1</BuildingNumber><CityName>Wien</CityName><PostalZone>1010</PostalZone><Country><IdentificationCode>AT</IdentificationCode><Name>Rakousko</Name></Country></PostalAddress>
      <PartyTaxScheme><CompanyID>ATU12345678</CompanyID><TaxScheme>VAT</TaxScheme></PartyTaxScheme>
    </Party>
  </AccountingCustomerParty>
  <BuyerCustomerParty>
    <Party>
      <PartyIdentification><UserID>O-9</UserID><CatalogFirmIdentification>0</CatalogFirmIdentification><ID>87654321</ID></PartyIdentification>
      <PartyName><Name>Odběratel a.s.</Name></PartyName>
      <PostalAddress><StreetName>Hlavní</StreetName><BuildingNumber>1</BuildingNumber><CityName>Wien</CityName><PostalZone>1010</PostalZone><Country><IdentificationCode>AT</IdentificationCode><Name>Rakousko</Name></Country></PostalAddress>
    </Party>
  </BuyerCustomerParty>
  <Delivery>
    <Party>
      <PartyIdentification><UserID>S-1</UserID><CatalogFirmIdentification>0</CatalogFirmIdentification><ID>87654321</ID></PartyIdentification>
      <PartyName><Name>Sklad Linz</Name></PartyName>
      <PostalAddress><StreetName>Hafen</StreetName><BuildingNumber>7</BuildingNumber><CityName>Linz</CityName><PostalZone>4020</PostalZone><Country><IdentificationCode>AT</IdentificationCode><Name>Rakousko</Name></Country></PostalAddress>
    </Party>
  </Delivery>
  <InvoiceLines>
    <InvoiceLine>
      <ID>1</ID>
      <OrderReference><SalesOrderID>OP-77</SalesOrderID><ExternalOrderID>OV-2011-3</ExternalOrderID><IssueDate>2011-01-20</IssueDate><LineID>1</LineID></OrderReference>
      <DeliveryNoteReference><ID>DL-512</ID><IssueDate>2011-02-25</IssueDate><LineID>1</LineID></DeliveryNoteReference>
      <OriginalDocumentReference><ID>FV-2011-0007</ID><IssueDate>2011-01-31</IssueDate><LineID>1</LineID></OriginalDocumentReference>
      <InvoicedQuantity unitCode="KS">-2</InvoicedQuantity>
      <LineExtensionAmountCurr>-40</LineExtensionAmountCurr>
      <LineExtensionAmount>-974</LineExtensionAmount>
      {{5.3|<LineExtensionAmountBeforeDiscount>-1000</LineExtensionAmountBeforeDiscount>}}
      <LineExtensionAmountTaxInclusiveCurr>-48.40</LineExtensionAmountTaxInclusiveCurr>
      <LineExtensionAmountTaxInclusive>-1178.54</LineExtensionAmountTaxInclusive>
      {{5.3|<LineExtensionAmountTaxInclusiveBeforeDiscount>-1210</LineExtensionAmountTaxInclusiveBeforeDiscount>}}
      <LineExtensionTaxAmount>-204.54</LineExtensionTaxAmount>
      <UnitPrice>487</UnitPrice>
      <UnitPriceTaxInclusive>589.27</UnitPriceTaxInclusive>
      <ClassifiedTaxCategory><Percent>21</Percent><VATCalculationMethod>0</VATCalculationMethod>{{5.3|<VATApplicable>true</VATApplicable>}}{{5.3.1|<LocalReverseCharge><LocalReverseChargeCode>4</LocalReverseChargeCode><LocalReverseChargeQuantity unitCode="kg">12.5</LocalReverseChargeQuantity></LocalReverseCharge>}}</ClassifiedTaxCategory>
      <Note>Sleva za reklamaci</Note>
      {{5.3|<VATNote>§ 42 zákona o DPH</VATNote>}}
      <Item>
        <Description>Monitor 24"</Description>
        <CatalogueItemIdentification><ID>8590000000010</ID></CatalogueItemIdentification>
        <SellersItemIdentification><ID>MON-24</ID></SellersItemIdentification>
        <SecondarySellersItemIdentification><ID>M24</ID></SecondarySellersItemIdentification>
        <TertiarySellersItemIdentification><ID>24</ID></TertiarySellersItemIdentification>
        <BuyersItemIdentification><ID>HW-9</ID></BuyersItemIdentification>
        <StoreBatches>
          <StoreBatch>
            <Name>Šarže A</Name>
            <Note>vráceno</Note>
            <ExpirationDate>2014-12-31</ExpirationDate>
            <Specification>rev. 2</Specification>
            <Quantity unitCode="KS">-2</Quantity>
            <BatchOrSerialNumber>S</BatchOrSerialNumber>
          </StoreBatch>
        </StoreBatches>
      </Item>
      <Extensions><x:Tag xmlns:x="urn:example:tags">reklamace</x:Tag></Extensions>
    </InvoiceLine>
    <InvoiceLine>
      <ID>2</ID>
      <LineExtensionAmount>0</LineExtensionAmount>
      <LineExtensionAmountTaxInclusive>0</LineExtensionAmountTaxInclusive>
      <LineExtensionTaxAmount>0</LineExtensionTaxAmount>
      <UnitPrice>0</UnitPrice>
      <UnitPriceTaxInclusive>0</UnitPriceTaxInclusive>
      <ClassifiedTaxCategory><Percent>0</Percent><VATCalculationMethod>1</VATCalculationMethod></ClassifiedTaxCategory>
      <Item><Description>Doprava zdarma</Description></Item>
    </InvoiceLine>
  </InvoiceLines>
  <NonTaxedDeposits>
    <NonTaxedDeposit><ID>ZF-1</ID><VariableSymbol>20110001</VariableSymbol><DepositAmountCurr>10</DepositAmountCurr><DepositAmount>243.50</DepositAmount></NonTaxedDeposit>
  </NonTaxedDeposits>
  <TaxedDeposits>
    <TaxedDeposit>
      <ID>DZL-1</ID>
      <VariableSymbol>20110002</VariableSymbol>
      <TaxableDepositAmountCurr>0</TaxableDepositAmountCurr>
      <TaxableDepositAmount>0</TaxableDepositAmount>
      <TaxInclusiveDepositAmountCurr>0</TaxInclusiveDepositAmountCurr>
      <TaxInclusiveDepositAmount>0</TaxInclusiveDepositAmount>
      <ClassifiedTaxCategory><Percent>21</Percent><VATCalculationMethod>0</VATCalculationMethod></ClassifiedTaxCategory>
    </TaxedDeposit>
  </TaxedDeposits>
  <TaxTotal>
    <TaxSubTotal>
      <TaxableAmountCurr>-40</TaxableAmountCurr>
      <TaxableAmount>-974</TaxableAmount>
      <TaxInclusiveAmountCurr>-48.40</TaxInclusiveAmountCurr>
      <TaxInclusiveAmount>-1178.54</TaxInclusiveAmount>
      <TaxAmountCurr>-8.40</TaxAmountCurr>
      <TaxAmount>-204.54</TaxAmount>
      <AlreadyClaimedTaxableAmountCurr>0</AlreadyClaimedTaxableAmountCurr>
      <AlreadyClaimedTaxableAmount>0</AlreadyClaimedTaxableAmount>
      <AlreadyClaimedTaxAmountCurr>0</AlreadyClaimedTaxAmountCurr>
      <AlreadyClaimedTaxAmount>0</AlreadyClaimedTaxAmount>
      <AlreadyClaimedTaxInclusiveAmountCurr>0</AlreadyClaimedTaxInclusiveAmountCurr>
      <AlreadyClaimedTaxInclusiveAmount>0</AlreadyClaimedTaxInclusiveAmount>
      <DifferenceTaxableAmountCurr>-40</DifferenceTaxableAmountCurr>
      <DifferenceTaxableAmount>-974</DifferenceTaxableAmount>
      <DifferenceTaxAmountCurr>-8.40</DifferenceTaxAmountCurr>
      <DifferenceTaxAmount>-204.54</DifferenceTaxAmount>
      <DifferenceTaxInclusiveAmountCurr>-48.40</DifferenceTaxInclusiveAmountCurr>
      <DifferenceTaxInclusiveAmount>-1178.54</DifferenceTaxInclusiveAmount>
      <TaxCategory><Percent>21</Percent><TaxScheme>VAT</TaxScheme>{{5.3|<VATApplicable>true</VATApplicable>}}{{5.3.1|<LocalReverseChargeFlag>true</LocalReverseChargeFlag>}}</TaxCategory>
    </TaxSubTotal>
    <TaxAmountCurr>-8.40</TaxAmountCurr>
    <TaxAmount>-204.54</TaxAmount>
  </TaxTotal>
  <LegalMonetaryTotal>
    <TaxExclusiveAmount>-974</TaxExclusiveAmount>
    <TaxExclusiveAmountCurr>-40</TaxExclusiveAmountCurr>
    <TaxInclusiveAmount>-1178.54</TaxInclusiveAmount>
    <TaxInclusiveAmountCurr>-48.40</TaxInclusiveAmountCurr>
    <AlreadyClaimedTaxExclusiveAmount>0</AlreadyClaimedTaxExclusiveAmount>
    <AlreadyClaimedTaxExclusiveAmountCurr>0</AlreadyClaimedTaxExclusiveAmountCurr>
    <AlreadyClaimedTaxInclusiveAmount>0</AlreadyClaimedTaxInclusiveAmount>
    <AlreadyClaimedTaxInclusiveAmountCurr>0</AlreadyClaimedTaxInclusiveAmountCurr>
    <DifferenceTaxExclusiveAmount>-974</DifferenceTaxExclusiveAmount>
    <DifferenceTaxExclusiveAmountCurr>-40</DifferenceTaxExclusiveAmountCurr>
    <DifferenceTaxInclusiveAmount>-1178.54</DifferenceTaxInclusiveAmount>
    <DifferenceTaxInclusiveAmountCurr>-48.40</DifferenceTaxInclusiveAmountCurr>
    <PayableRoundingAmount>0.54</PayableRoundingAmount>
    <PayableRoundingAmountCurr>0</PayableRoundingAmountCurr>
    <PaidDepositsAmount>243.50</PaidDepositsAmount>
    <PaidDepositsAmountCurr>10</PaidDepositsAmountCurr>
    <PayableAmount>-1421.50</PayableAmount>
    <PayableAmountCurr>-58.40</PayableAmountCurr>
  </LegalMonetaryTotal>
  <PaymentMeans>
    <Payment>
      <PaidAmount>-1421.50</PaidAmount>
      <PaymentMeansCode>42</PaymentMeansCode>
      <Details>
        <PaymentDueDate>2011-03-15</PaymentDueDate>
        <ID>19-2000145399</ID>
        <BankCode>0800</BankCode>
        <Name>Česká spořitelna</Name>
        <IBAN>CZ6508000000192000145399</IBAN>
        <BIC>GIBACZPX</BIC>
        <VariableSymbol>20110042</VariableSymbol>
        <ConstantSymbol>0308</ConstantSymbol>
        <SpecificSymbol>77</SpecificSymbol>
      </Details>
    </Payment>
    <Payment>
      <PaidAmount>0</PaidAmount>
      <PaymentMeansCode>{{5.2.3|50}}{{!5.2.3|10}}</PaymentMeansCode>
      <Details><DocumentID>PD-1</DocumentID><IssueDate>2011-03-01</IssueDate></Details>
    </Payment>
    <AlternateBankAccounts>
      <AlternateBankAccount><ID>2400123456</ID><BankCode>2010</BankCode><Name>Fio banka</Name><IBAN>CZ5520100000002400123456</IBAN><BIC>FIOBCZPP</BIC></AlternateBankAccount>
    </AlternateBankAccounts>
  </PaymentMeans>
  <ds:Signature Id="sig-1">
    <ds:SignedInfo>
      <ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>
      <ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>
      <ds:Reference URI="">
        <ds:Transforms>
          <ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>
          <ds:Transform Algorithm="http://www.w3.org/TR/1999/REC-xpath-19991116"><ds:XPath>not(ancestor-or-self::ds:Signature)</ds:XPath></ds:Transform>
        </ds:Transforms>
        <ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>
        <ds:DigestValue>q1fWmT3dJ0cS9Ykq3n2WlPq8bXQ5c2n8c3QvZk1HY2M=</ds:DigestValue>
      </ds:Reference>
    </ds:SignedInfo>
    <ds:SignatureValue>TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu</ds:SignatureValue>
    <ds:KeyInfo>
      <ds:KeyName>Jana Nová</ds:KeyName>
      <ds:KeyValue><ds:RSAKeyValue><ds:Modulus>AQAB</ds:Modulus><ds:Exponent>AQAB</ds:Exponent></ds:RSAKeyValue></ds:KeyValue>
      <ds:X509Data>
        <ds:X509IssuerSerial><ds:X509IssuerName>CN=Test CA</ds:X509IssuerName><ds:X509SerialNumber>4660</ds:X509SerialNumber></ds:X509IssuerSerial>
        <ds:X509SubjectName>CN=Jana Nová</ds:X509SubjectName>
        <ds:X509Certificate>MIIBszCCAR2gAwIBAgIBATANBgkqhkiG9w0BAQUFADA=</ds:X509Certificate>
      </ds:X509Data>
    </ds:KeyInfo>
    <ds:Object Id="props"><ds:SignatureProperties><ds:SignatureProperty Target="#sig-1"><t:Time xmlns:t="urn:example:time">2011-03-01T10:00:00</t:Time></ds:SignatureProperty></ds:SignatureProperties></ds:Object>
  </ds:Signature>
  {{5.2.2|<ds:Signature Id="sig-2">
    <ds:SignedInfo>
      <ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>
      <ds:SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#hmac-sha1"><ds:HMACOutputLength>160</ds:HMACOutputLength></ds:SignatureMethod>
      <ds:Reference URI="#props" Type="http://www.w3.org/2000/09/xmldsig#Object">
        <ds:DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/>
        <ds:DigestValue>2jmj7l5rSw0yVb/vlWAYkK/YBwk=</ds:DigestValue>
      </ds:Reference>
    </ds:SignedInfo>
    <ds:SignatureValue Id="value-2">AAECAw==</ds:SignatureValue>
    <ds:KeyInfo>
      <ds:X509Data><ds:X509SKI>AAEC</ds:X509SKI><ds:X509CRL>AAEC</ds:X509CRL></ds:X509Data>
      <ds:PGPData><ds:PGPKeyID>AAEC</ds:PGPKeyID><ds:PGPKeyPacket>AAEC</ds:PGPKeyPacket></ds:PGPData>
      <ds:RetrievalMethod URI="#key"/>
      <ds:MgmtData>none</ds:MgmtData>
    </ds:KeyInfo>
  </ds:Signature>}}
</Invoice>
)";

// Only what every version requires.
inline const char* const kMinimalInvoice = R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="http://isdoc.cz/namespace/invoice" version="{{V}}">
  <DocumentType>1</DocumentType>
  <ID>FV-1</ID>
  <UUID>00000000-0000-0000-0000-0000000000AF</UUID>
  <IssueDate>2011-04-30</IssueDate>
  <LocalCurrencyCode>CZK</LocalCurrencyCode>
  <CurrRate>1</CurrRate>
  <RefCurrRate>1</RefCurrRate>
  <AccountingSupplierParty><Party>
    <PartyIdentification>{{!5.2|<UserID>1</UserID><CatalogFirmIdentification>1</CatalogFirmIdentification>}}<ID>1</ID></PartyIdentification>
    <PartyName><Name>A</Name></PartyName>
    <PostalAddress><StreetName>S</StreetName><BuildingNumber>1</BuildingNumber><CityName>C</CityName><PostalZone>{{5.2|CZ 110 00}}{{!5.2|11000}}</PostalZone><Country><IdentificationCode>CZ</IdentificationCode><Name>CZ</Name></Country></PostalAddress>
  </Party></AccountingSupplierParty>
  <AccountingCustomerParty><Party>
    <PartyIdentification>{{!5.2|<UserID>2</UserID><CatalogFirmIdentification>2</CatalogFirmIdentification>}}<ID>2</ID></PartyIdentification>
    <PartyName><Name>B</Name></PartyName>
    <PostalAddress><StreetName>S</StreetName><BuildingNumber>2</BuildingNumber><CityName>C</CityName><PostalZone>12000</PostalZone><Country><IdentificationCode>CZ</IdentificationCode><Name>CZ</Name></Country></PostalAddress>
  </Party></AccountingCustomerParty>
  <InvoiceLines><InvoiceLine>
    <ID>{{5.2|L-0000000000000000000000000000000036}}{{!5.2|L-00000000000000000000000000000000037}}</ID>
    <LineExtensionAmount>100</LineExtensionAmount>
    <LineExtensionAmountTaxInclusive>121</LineExtensionAmountTaxInclusive>
    <LineExtensionTaxAmount>21</LineExtensionTaxAmount>
    <UnitPrice>100</UnitPrice>
    <UnitPriceTaxInclusive>121</UnitPriceTaxInclusive>
    <ClassifiedTaxCategory><Percent>21</Percent><VATCalculationMethod>0</VATCalculationMethod></ClassifiedTaxCategory>
    {{!5.3|<Item/>}}
  </InvoiceLine></InvoiceLines>
  <TaxTotal>
    <TaxSubTotal>
      <TaxableAmount>100</TaxableAmount><TaxInclusiveAmount>121</TaxInclusiveAmount><TaxAmount>21</TaxAmount>
      <AlreadyClaimedTaxableAmount>0</AlreadyClaimedTaxableAmount><AlreadyClaimedTaxAmount>0</AlreadyClaimedTaxAmount><AlreadyClaimedTaxInclusiveAmount>0</AlreadyClaimedTaxInclusiveAmount>
      <DifferenceTaxableAmount>100</DifferenceTaxableAmount><DifferenceTaxAmount>21</DifferenceTaxAmount><DifferenceTaxInclusiveAmount>121</DifferenceTaxInclusiveAmount>
      <TaxCategory><Percent>21</Percent></TaxCategory>
    </TaxSubTotal>
    <TaxAmount>21</TaxAmount>
  </TaxTotal>
  <LegalMonetaryTotal>
    <TaxExclusiveAmount>100</TaxExclusiveAmount><TaxInclusiveAmount>121</TaxInclusiveAmount>
    <AlreadyClaimedTaxExclusiveAmount>0</AlreadyClaimedTaxExclusiveAmount><AlreadyClaimedTaxInclusiveAmount>0</AlreadyClaimedTaxInclusiveAmount>
    <DifferenceTaxExclusiveAmount>100</DifferenceTaxExclusiveAmount><DifferenceTaxInclusiveAmount>121</DifferenceTaxInclusiveAmount>
    <PaidDepositsAmount>0</PaidDepositsAmount><PayableAmount>121</PayableAmount>
  </LegalMonetaryTotal>
</Invoice>
)";

// A simplified tax document: anonymous customer, preformatted register entry, no item,
// payment without details. Valid from 5.3 on.
inline const char* const kSimplifiedInvoice = R"(<?xml version="1.0" encoding="UTF-8"?>
<isd:Invoice xmlns:isd="http://isdoc.cz/namespace/invoice" version="{{V}}">
  <isd:DocumentType>7</isd:DocumentType>
  <isd:ID>UCT-88</isd:ID>
  <isd:UUID>a0b1c2d3-e4f5-4a6b-9c8d-7e6f5a4b3c2d</isd:UUID>
  <isd:IssueDate>2011-05-05</isd:IssueDate>
  <isd:VATApplicable>false</isd:VATApplicable>
  <isd:ElectronicPossibilityAgreementReference/>
  <isd:LocalCurrencyCode>CZK</isd:LocalCurrencyCode>
  <isd:CurrRate>1</isd:CurrRate>
  <isd:RefCurrRate>1</isd:RefCurrRate>
  <isd:AccountingSupplierParty><isd:Party>
    <isd:PartyIdentification><isd:ID>1</isd:ID></isd:PartyIdentification>
    <isd:PartyName><isd:Name>Obchod</isd:Name></isd:PartyName>
    <isd:PostalAddress><isd:StreetName>Náměstí</isd:StreetName><isd:BuildingNumber>5</isd:BuildingNumber><isd:CityName>Kolín</isd:CityName><isd:PostalZone>280 02</isd:PostalZone><isd:Country><isd:IdentificationCode>CZ</isd:IdentificationCode><isd:Name>Česko</isd:Name></isd:Country></isd:PostalAddress>
    <isd:RegisterIdentification><isd:Preformatted>Živnostenský rejstřík Kolín</isd:Preformatted></isd:RegisterIdentification>
  </isd:Party></isd:AccountingSupplierParty>
  <isd:AnonymousCustomerParty><isd:ID>karta-42</isd:ID><isd:IDScheme>urn:example:loyalty</isd:IDScheme></isd:AnonymousCustomerParty>
  <isd:InvoiceLines><isd:InvoiceLine>
    <isd:ID>1</isd:ID>
    <isd:LineExtensionAmount>50</isd:LineExtensionAmount>
    <isd:LineExtensionAmountTaxInclusive>50</isd:LineExtensionAmountTaxInclusive>
    <isd:LineExtensionTaxAmount>0</isd:LineExtensionTaxAmount>
    <isd:UnitPrice>50</isd:UnitPrice>
    <isd:UnitPriceTaxInclusive>50</isd:UnitPriceTaxInclusive>
    <isd:ClassifiedTaxCategory><isd:Percent>0</isd:Percent><isd:VATCalculationMethod>0</isd:VATCalculationMethod><isd:VATApplicable>false</isd:VATApplicable></isd:ClassifiedTaxCategory>
    <isd:VATNote>neplátce DPH</isd:VATNote>
  </isd:InvoiceLine></isd:InvoiceLines>
  <isd:TaxTotal>
    <isd:TaxSubTotal>
      <isd:TaxableAmount>50</isd:TaxableAmount><isd:TaxInclusiveAmount>50</isd:TaxInclusiveAmount><isd:TaxAmount>0</isd:TaxAmount>
      <isd:AlreadyClaimedTaxableAmount>0</isd:AlreadyClaimedTaxableAmount><isd:AlreadyClaimedTaxAmount>0</isd:AlreadyClaimedTaxAmount><isd:AlreadyClaimedTaxInclusiveAmount>0</isd:AlreadyClaimedTaxInclusiveAmount>
      <isd:DifferenceTaxableAmount>50</isd:DifferenceTaxableAmount><isd:DifferenceTaxAmount>0</isd:DifferenceTaxAmount><isd:DifferenceTaxInclusiveAmount>50</isd:DifferenceTaxInclusiveAmount>
      <isd:TaxCategory><isd:Percent>0</isd:Percent><isd:VATApplicable>false</isd:VATApplicable></isd:TaxCategory>
    </isd:TaxSubTotal>
    <isd:TaxAmount>0</isd:TaxAmount>
  </isd:TaxTotal>
  <isd:LegalMonetaryTotal>
    <isd:TaxExclusiveAmount>50</isd:TaxExclusiveAmount><isd:TaxInclusiveAmount>50</isd:TaxInclusiveAmount>
    <isd:AlreadyClaimedTaxExclusiveAmount>0</isd:AlreadyClaimedTaxExclusiveAmount><isd:AlreadyClaimedTaxInclusiveAmount>0</isd:AlreadyClaimedTaxInclusiveAmount>
    <isd:DifferenceTaxExclusiveAmount>50</isd:DifferenceTaxExclusiveAmount><isd:DifferenceTaxInclusiveAmount>50</isd:DifferenceTaxInclusiveAmount>
    <isd:PaidDepositsAmount>0</isd:PaidDepositsAmount><isd:PayableAmount>50</isd:PayableAmount>
  </isd:LegalMonetaryTotal>
  <isd:PaymentMeans><isd:Payment><isd:PaidAmount>50</isd:PaidAmount><isd:PaymentMeansCode>10</isd:PaymentMeansCode></isd:Payment></isd:PaymentMeans>
</isd:Invoice>
)";

// Pieces the mutator inserts.
inline const char* const kExtraSignature =
    R"(<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/><ds:SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/><ds:Reference URI=""><ds:DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/><ds:DigestValue>AAAA</ds:DigestValue></ds:Reference></ds:SignedInfo><ds:SignatureValue>AAAA</ds:SignatureValue></ds:Signature>)";
// Has the same canonicalisation and signature method as kExtraSignature, but its SignedInfo holds
// no ds:Reference, so no DigestMethod or DigestValue either. The ds prefix is declared on the
// fragment's own root, so it stays bound wherever the fragment is placed.
inline const char* const kBrokenSignature =
    R"(<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/><ds:SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/></ds:SignedInfo><ds:SignatureValue>AAAA</ds:SignatureValue></ds:Signature>)";
// A lone ds:KeyInfo with one KeyName, not wrapped in any ds:Signature. It declares the xmldsig
// namespace on itself, like the signature fragments.
inline const char* const kStrayKeyInfo =
    R"(<ds:KeyInfo xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:KeyName>k</ds:KeyName></ds:KeyInfo>)";
// A single element in a namespace that is neither the invoice namespace nor xmldsig, with text
// content only.
inline const char* const kForeignElement = R"(<f:Other xmlns:f="urn:example:other">1</f:Other>)";

}  // namespace velnor::fixtures
